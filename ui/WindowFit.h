#pragma once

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

// The tabs of `pages` in a compact style; where they still overrun the window's width in one
// row, they scroll.
void FitTabsToWidth(QTabWidget& pages);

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

} // namespace quillmere
