#include "ui/WindowFit.h"

#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace quillmere {

int CompactTabStyle::pixelMetric(
    PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    if (metric == PM_TabBarTabHSpace)
        return kTabPadding;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void FitLabelsToGivenWidth(QWidget& root)
{
    for (QLabel* label : root.findChildren<QLabel*>()) {
        const QVariant given = label->property("givenWidth");
        if (!given.isValid())
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text().trimmed()) + 2;
        if (needed <= given.toInt() || label->wordWrap())
            label->setFixedWidth(given.toInt());
        else
            label->setFixedWidth(needed);
    }
}

void FitTabsToWidth(QTabWidget& pages, int room)
{
    QTabBar* tabs = pages.tabBar();
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(tabs);
    tabs->setStyle(tabStyle);
    ShrinkFontUntil(*tabs, [&](const QFontMetrics& metrics) {
        int width = 0;
        for (int i = 0; i < pages.count(); ++i)
            width += metrics.horizontalAdvance(pages.tabText(i)) + CompactTabStyle::kTabPadding + 8;
        return width <= room;
    });
}

void FitGroupCaptionsToWidth(QWidget& root, int room)
{
    const QFont pageFont = root.font();
    for (QGroupBox* group : root.findChildren<QGroupBox*>()) {
        ShrinkFontUntil(*group, [&](const QFontMetrics& metrics) {
            return metrics.horizontalAdvance(group->title()) <= room;
        });
        if (group->font() == pageFont)
            continue;
        for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            child->setFont(pageFont); // only the caption is smaller
    }
}

} // namespace quillmere
