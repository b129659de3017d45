#pragma once

#include <QObject>
#include <QSize>

class QWidget;

namespace quillmere {

// Gives a top-level window its outer size (frame, title bar and menu bar included) and its
// place in the centre of the primary screen. The frame's size is known only once a window
// manager has framed the window, which may come a little after the first show with no event
// of its own: until then a poll puts the size and the centring right as the frame arrives.
class FrameSettler final : public QObject {
public:
    // `window` owns the settler.
    FrameSettler(QWidget& window, int outerWidth);

    // Resizes to `height` outer pixels and the settler's outer width, with the frame known now.
    void SetOuterHeight(int height);
    int OuterHeight() const { return m_outerHeight; }
    // Centres the window on the primary screen and watches for a late frame for a while.
    void SettleAfterShow();

private:
    void Centre();
    void Settle();

    QWidget& m_window;
    int m_outerWidth;
    int m_outerHeight = 0;
};

} // namespace quillmere
