#pragma once

#include <QFontMetrics>
#include <QProxyStyle>
#include <QWidget>

class QTabWidget;

namespace quillmere {

// Keeps a window's width whatever the desktop font: labels keep the width they were laid out
// with while their caption fits, tabs and long captions get a smaller font where theirs would
// not fit in one line.

// Each label under `root` with a "givenWidth" property gets that width while its caption fits,
// and otherwise the width of its caption (or the given width, when it may wrap).
void FitLabelsToGivenWidth(QWidget& root);

// The tabs of `pages` in a compact style and, where they still overrun `room` pixels in one
// row, a smaller font.
void FitTabsToWidth(QTabWidget& pages, int room);

// Each group box under `root` whose caption overruns `room` pixels gets a smaller font for the
// caption alone; what it holds keeps the font of `root`.
void FitGroupCaptionsToWidth(QWidget& root, int room);

// Tabs with less padding, so that all of them fit in a narrow window in one row.
class CompactTabStyle final : public QProxyStyle {
public:
    static constexpr int kTabPadding = 12;

    int pixelMetric(
        PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

// Shrinks the font of `widget` in half points until `fits` holds, no further than 6.5 points.
template <typename Fits> void ShrinkFontUntil(QWidget& widget, Fits fits)
{
    QFont font = widget.font();
    while (!fits(QFontMetrics(font)) && font.pointSizeF() > 6.5) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        widget.setFont(font);
    }
}

} // namespace quillmere
