#pragma once

#include <QFontMetrics>
#include <QProxyStyle>
#include <QWidget>

class QGroupBox;
class QTabWidget;

namespace quillmere {

// Keeps a window's width whatever the desktop font, in one font size throughout: labels keep
// the width they were laid out with while their caption fits, tabs get less padding, and a
// group caption too long for one line wraps.

// Each label under `root` with a "givenWidth" property gets that width while its caption fits,
// and otherwise the width of its caption (or the given width, when it may wrap).
void FitLabelsToGivenWidth(QWidget& root);

// The tabs of `pages` in a compact style and, where they still overrun `room` pixels in one
// row, a smaller font.
void FitTabsToWidth(QTabWidget& pages, int room);

// Each group box under `root` whose caption overruns `room` pixels shows it instead in a
// word-wrapped label named "<group>_Caption" just above its frame; the group's title is then
// empty and its "caption" property holds the text.
void WrapLongGroupCaptions(QWidget& root, int room);

// What a group box shows as its caption, wrapped or not.
QString GroupCaption(const QGroupBox& group);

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
