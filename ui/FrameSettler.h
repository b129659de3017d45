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
    // `window` owns the settler; `outerWidth` is the width it starts with.
    FrameSettler(QWidget& window, int outerWidth);

    // Gives the window `height` outer pixels, with the frame known now. The width and the
    // place stay as the user left them, and a maximised or full-screen window keeps its size.
    void SetOuterHeight(int height);
    // Gives the window the start width and `height`, centres it on the primary screen and
    // watches for a late frame for a while.
    void SettleAfterShow(int height);

private:
    QSize FrameExtent() const;
    void SetOuterSize(QSize outer);
    void Centre();
    void Settle();

    QWidget& m_window;
    QSize m_settleSize;
};

} // namespace quillmere
