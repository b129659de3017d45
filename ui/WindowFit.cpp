/*
 * Adjusts finished widgets to the font in use by measuring their text with their own font metrics.
 * The functions work on the widgets found at the time of the call, so they have to run after the
 * window is built and its texts and fonts are set.
 */
#include "ui/WindowFit.h"

#include <QBoxLayout>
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
        // The 2 pixels are slack on top of the measured text.
        const int needed = label->fontMetrics().horizontalAdvance(label->text().trimmed()) + 2;
        if (needed <= given.toInt() || label->wordWrap())
            label->setFixedWidth(given.toInt());
        else
            label->setFixedWidth(needed);
    }
}

void FitTabsToWidth(QTabWidget& pages)
{
    QTabBar* tabs = pages.tabBar();
    auto* tabStyle = new CompactTabStyle;
    // setStyle() does not take ownership, so the tab bar is made the parent and deletes the style
    // with itself.
    tabStyle->setParent(tabs);
    tabs->setStyle(tabStyle);
    // Tabs that still overrun a narrow window scroll, in the font of the rest, rather than
    // shrink.
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideNone);
}

void WrapLongGroupCaptions(QWidget& root, int room)
{
    for (QGroupBox* group : root.findChildren<QGroupBox*>()) {
        const QString title = group->title();
        if (group->fontMetrics().horizontalAdvance(title) <= room)
            continue;
        auto* layout = qobject_cast<QBoxLayout*>(group->parentWidget()->layout());
        if (!layout || layout->indexOf(group) < 0)
            continue; // no place above the frame: the caption stays as it is
        auto* caption = new QLabel(title, group->parentWidget());
        caption->setObjectName(group->objectName() + QStringLiteral("_Caption"));
        caption->setWordWrap(true);
        // Inserting at the group's own index pushes the group one place on, so the caption comes
        // directly before it.
        layout->insertWidget(layout->indexOf(group), caption);
        // GroupCaption reads this property once the title is empty. A second run measures the
        // empty title and adds no second label.
        group->setProperty("caption", title);
        group->setTitle({});
    }
}

QString GroupCaption(const QGroupBox& group)
{
    const QVariant wrapped = group.property("caption");
    return wrapped.isValid() ? wrapped.toString() : group.title();
}

} // namespace quillmere
