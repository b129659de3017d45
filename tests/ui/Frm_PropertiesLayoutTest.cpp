// How the main window's pages, tabs and fields lay out and take what is typed.
#include "Frm_PropertiesTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QToolButton>

#include "engine/Cp1251.h"

using namespace quillmere;

void Frm_PropertiesTest::HeightFollowsOnlyTheUsersTabChanges()
{
    ModalCloser closer;
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.ClickTab("TS_CommonParameters");
    QCOMPARE(s.OuterHeight(), 575);
    QCOMPARE(s.window.frameGeometry().width(), 628);
    s.ClickTab("TS_PrjProperties");
    QCOMPARE(s.OuterHeight(), 160);

    // The failed validation of a save brings its page to the front; the height stays.
    s.ClickTab("TS_CommonParameters");
    s.Trigger("MItem_FileSave");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    QCOMPARE(s.OuterHeight(), 575);
}

void Frm_PropertiesTest::ViewCommandsHideAndShowTabs()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    const QStringList all { "TS_PrjProperties", "TS_CommonParameters", "TS_HtmlProperties",
        "TS_HtmlTblProperties" };

    // Hiding the active tab makes its neighbour active and the window short; showing it again
    // leaves both alone.
    s.ClickTab("TS_CommonParameters");
    s.Trigger("MItem_ViewMain");
    QCOMPARE(s.VisibleTabs(), QStringList({ "TS_PrjProperties" }));
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    QCOMPARE(s.OuterHeight(), 160);
    s.Trigger("MItem_ViewMain");
    QCOMPARE(s.VisibleTabs(), QStringList({ "TS_PrjProperties", "TS_CommonParameters" }));
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    QCOMPARE(s.OuterHeight(), 160);

    // The HTML tabs take their places after "Доп. параметры"; the height is not touched.
    s.ClickTab("TS_CommonParameters");
    s.Trigger("MItem_ViewFull");
    QVERIFY(s.Item("MItem_ViewFull")->isChecked());
    QCOMPARE(s.VisibleTabs(), all);
    QCOMPARE(s.OuterHeight(), 575);

    // The hidden active tab gives way to the one now in its place, and the window gets short.
    s.Trigger("MItem_ViewMain");
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_HtmlProperties"));
    QCOMPARE(s.OuterHeight(), 160);
    s.Trigger("MItem_ViewMain");

    // The last tab hidden: the last one left becomes active; the height stays.
    s.ClickTab("TS_HtmlTblProperties");
    QCOMPARE(s.OuterHeight(), 575);
    s.Trigger("MItem_ViewFull");
    QCOMPARE(s.VisibleTabs(), QStringList({ "TS_PrjProperties", "TS_CommonParameters" }));
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_CommonParameters"));
    QCOMPARE(s.OuterHeight(), 575);
}

void Frm_PropertiesTest::AddressGroupsSwapAndKeepTheirText()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_HtmlAddressRec")->setPlainText(QStringLiteral("<b>Тел. 1</b>"));
    s.Memo("E_PhoneWithoutHtml")->setPlainText(QStringLiteral("123"));
    auto* withoutHtml = s.Get<QCheckBox>("CB_WithoutHtml");
    QVERIFY(s.Get("GB_AutoHtmlAddressRec")->isHidden());

    for (bool checked : { true, false }) {
        withoutHtml->click();
        QCOMPARE(withoutHtml->isChecked(), checked);
        QCOMPARE(s.Get("GB_AutoHtmlAddressRec")->isHidden(), !checked);
        QCOMPARE(s.Get("GB_HtmlAddressRec")->isHidden(), checked);
        QCOMPARE(s.Memo("E_HtmlAddressRec")->toPlainText(), QStringLiteral("<b>Тел. 1</b>"));
        QCOMPARE(s.Memo("E_PhoneWithoutHtml")->toPlainText(), QStringLiteral("123"));
        // The hidden group still feeds its setting.
        (void)s.window.ValidateParameters();
        QCOMPARE(s.window.Parameters().HtmlAddressRec, Utf8ToCp1251("<b>Тел. 1</b>"));
    }
}

void Frm_PropertiesTest::WidthAndPlaceSurviveATabChange()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.window.setGeometry(QRect(QPoint(30, 40), QSize(900, 300)));
    const QRect before = s.window.frameGeometry();
    s.ClickTab("TS_CommonParameters");
    QCOMPARE(s.OuterHeight(), 575);
    QCOMPARE(s.window.frameGeometry().width(), before.width());
    QCOMPARE(s.window.frameGeometry().topLeft(), before.topLeft());
    s.ClickTab("TS_PrjProperties");
    QCOMPARE(s.OuterHeight(), 160);
    QCOMPARE(s.window.frameGeometry().width(), before.width());

    // A maximised window stays maximised, at its size.
    s.window.showMaximized();
    QTRY_VERIFY(s.window.isMaximized());
    const QSize maximised = s.window.frameGeometry().size();
    s.ClickTab("TS_CommonParameters");
    s.Trigger("MItem_ViewMain"); // would make the window short
    QVERIFY(s.window.isMaximized());
    QCOMPARE(s.window.frameGeometry().size(), maximised);
}

void Frm_PropertiesTest::NumberFieldsTakeDigitsAndShowFive()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.ClickTab("TS_CommonParameters");
    for (const char* name : { "E_FirstRow", "E_InfCol", "E_InfCells", "E_InfColNumber",
             "E_NotCuttedRowNum", "E_MinCharInTitle", "E_HeadRowNum", "E_MaxHtmlRow" }) {
        MemoEdit* field = s.Memo(name);
        field->clear();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("1a2345"));
        QCOMPARE(field->toPlainText(), QStringLiteral("12345"));
        const int digits = field->fontMetrics().horizontalAdvance(QStringLiteral("12345"));
        QVERIFY2(field->viewport()->width() > digits, name);
    }
}

void Frm_PropertiesTest::OneLineFieldsTakeNoLineBreaks()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.ClickTab("TS_CommonParameters");
    for (const char* name : { "E_TitleContent", "E_ExcellFileName", "E_OutDirName" }) {
        MemoEdit* field = s.Memo(name);
        field->setPlainText(QStringLiteral("ab"));
        field->moveCursor(QTextCursor::End);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, QStringLiteral("c"));
        QCOMPARE(field->toPlainText(), QStringLiteral("abc"));
        QCOMPARE(field->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // A field of several lines still takes them.
    MemoEdit* banner = s.Memo("E_HtmlBannerCode");
    banner->setPlainText(QStringLiteral("a"));
    banner->moveCursor(QTextCursor::End);
    QTest::keyClick(banner, Qt::Key_Return);
    QCOMPARE(banner->toPlainText(), QStringLiteral("a\n"));
}

// At the desktop's font every caption shows whole in one size, and no label wraps.
void Frm_PropertiesTest::PagesKeepOneFontAndNothingWraps()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Trigger("MItem_ViewFull");
    const QFont font = s.window.font();
    for (const char* page : { "TS_CommonParameters", "TS_HtmlProperties" }) {
        s.ClickTab(page);
        QApplication::processEvents();
        for (QWidget* widget : s.Get(page)->findChildren<QWidget*>()) {
            QCOMPARE(widget->font().pointSizeF(), font.pointSizeF());
            if (auto* label = qobject_cast<QLabel*>(widget);
                label && !label->objectName().endsWith(QStringLiteral("_Caption"))) {
                QVERIFY2(!label->wordWrap(), qPrintable(label->objectName()));
                QVERIFY2(label->width()
                        >= label->fontMetrics().horizontalAdvance(label->text().trimmed()),
                    qPrintable(label->objectName()));
            }
            if (auto* field = qobject_cast<MemoEdit*>(widget); field && field->oneLine())
                QVERIFY2(field->height() >= field->fontMetrics().height(),
                    qPrintable(field->objectName()));
        }
    }
    QCOMPARE(s.Pages()->tabBar()->font().pointSizeF(), font.pointSizeF());
    // The number fields' rows end inside the page.
    QWidget* group = s.Get("GroupBox1");
    const QWidget* last = s.Get("E_MaxHtmlRow");
    QVERIFY(last->mapTo(group, QPoint(last->width(), 0)).x() <= group->width());
}

// The four tabs side by side within the window, in the test font and in a larger desktop one,
// with no scroll arrows hiding the last.
void Frm_PropertiesTest::AllTabsShowWholeAtTheStartingWidth()
{
    const QFont original = QApplication::font();
    for (const qreal points : { original.pointSizeF(), original.pointSizeF() + 1 }) {
        QFont font = original;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        Shown s;
        s.Trigger("MItem_FileNewPrg");
        s.Trigger("MItem_ViewFull");
        QApplication::processEvents();
        QTabBar* bar = s.Pages()->tabBar();
        QCOMPARE(s.VisibleTabs().size(), 4);
        const int room = s.window.width() - bar->mapTo(&s.window, QPoint(0, 0)).x();
        const int needed = bar->sizeHint().width(); // every tab at its full width
        QVERIFY2(needed <= room,
            qPrintable(QStringLiteral("%1 pt: %2 > %3").arg(points).arg(needed).arg(room)));
        for (QToolButton* arrow : bar->findChildren<QToolButton*>())
            QVERIFY(!arrow->isVisible());
    }
    QApplication::setFont(original);
}
