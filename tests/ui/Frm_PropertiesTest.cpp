// How the main window starts: its size, menu, captions, hints and limits.
#include "Frm_PropertiesTest.h"

#include <functional>

#include <QActionGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "ui/FrmAbout.h"
#include "ui/WindowFit.h"

using namespace quillmere;

// Shown has already waited for a frame of 628 by 160, so the checks here concern a window that is
// settled on the screen.
void Frm_PropertiesTest::StartsShortCentredAndEmpty()
{
    ModalCloser closer;
    Shown s;
    QCOMPARE(s.window.objectName(), QStringLiteral("Properties_frm"));
    QCOMPARE(s.window.windowTitle(), kCaption);
    QVERIFY(!s.window.windowIcon().isNull());
    QCOMPARE(s.window.frameGeometry().width(), 628);
    QCOMPARE(s.OuterHeight(), 160);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Allows two pixels in total over both axes, because halving an odd or even size rounds the
    // centre to a whole pixel.
    QVERIFY((s.window.frameGeometry().center() - screen.center()).manhattanLength() <= 2);
    QVERIFY(s.Get("PrgFileFull_Pnl")->isHidden());
    QCOMPARE(s.StatusText(), QStringLiteral("Проект : Пусто"));
    QCOMPARE(s.Pages()->tabPosition(), QTabWidget::South);
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    // Starting up must not raise a message box; the closer was in place before the window was
    // built.
    QVERIFY(closer.seen.empty());
}

// Flattens the menu tree into a list of names, where leading spaces stand for depth, so one
// comparison covers names, order and nesting.
void Frm_PropertiesTest::MenuHoldsItsItemsInOrder()
{
    Shown s;
    QStringList names;
    // A std::function and not auto, because the lambda has to call itself by name to go down into
    // submenus.
    const std::function<void(const QList<QAction*>&, int)> walk =
        [&](const QList<QAction*>& actions, int depth) {
            for (QAction* action : actions) {
                // An entry that opens a submenu is known by the name of its QMenu, the same way
                // Shown::Item finds it.
                QString name = action->menu() ? action->menu()->objectName() : action->objectName();
                if (action->isSeparator())
                    name += QStringLiteral("(separator)");
                // One space for each level: a top menu has none, MItem_FileRun has one and
                // MItem_FileRunFull inside it has two.
                names << QString(depth, u' ') + name;
                QVERIFY(action->shortcut().isEmpty());
                if (action->menu())
                    walk(action->menu()->actions(), depth + 1);
            }
        };
    walk(s.Get<QMenuBar>("MMenu")->actions(), 0);
    const QStringList expected { "MItem_File", " MItem_FileNewPrg", " MItem_FileOpen",
        " MItem_FileRecent", " MItem_FileSave", " MItem_FileSaveAs", " MItem_FileRun",
        "  MItem_FileRunFull", " MItem_FileLine(separator)", " MItem_FileExit", "MMItem_View",
        " MItem_ViewFileFull", " MItem_FilePart", "MItem_View", " MItem_ViewMain",
        " MItem_ViewFull", " MItem_ViewLine(separator)", " MItem_ViewPreview", "MItem_About" };
    QCOMPARE(names, expected);
}

// Feeds the test of the same name, which runs once for each row. The item's name is also the row's
// tag, so a failure says which item it was.
void Frm_PropertiesTest::MenuItemsStartInTheirStates_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");

    // The last two arguments default to false, so plain commands give just their caption and
    // whether they are enabled. Captions are decoded as UTF-8 because they are Cyrillic.
    const auto row = [](const char* item, const char* caption, bool enabled, bool checkable = false,
                         bool checked = false) {
        QTest::newRow(item) << QString::fromLatin1(item) << QString::fromUtf8(caption) << enabled
                            << checkable << checked;
    };
    row("MItem_File", "Файл", true);
    row("MItem_FileNewPrg", "Создать проект", true);
    row("MItem_FileOpen", "Открыть проект", true);
    row("MItem_FileSave", "Сохранить", false);
    row("MItem_FileSaveAs", "Сохранить как", false);
    row("MItem_FileRun", "Начать обработку", false);
    row("MItem_FileRunFull", "Полную", true); // reachable once its submenu is enabled
    row("MItem_FileExit", "Выход", true);
    row("MMItem_View", "Режим обработки", true);
    row("MItem_ViewFileFull", "Файл целиком", true, true, true);
    row("MItem_FilePart", "Фрагмент", false, true, false);
    // The View menu itself is disabled until a project exists, while its items carry states of
    // their own, which is why MItem_ViewMain below is enabled.
    row("MItem_View", "Вид", false);
    row("MItem_ViewMain", "Дополнительные параметры", true, true, true);
    row("MItem_ViewFull", "Детальные настройки HTML", true, true, false);
    row("MItem_ViewPreview", "Просмотр", false); // until a run has written pages
    row("MItem_FileRecent", "Недавние проекты", true);
    row("MItem_About", "О программе", true);
}

// Builds a fresh window for every row, so triggering an item in one row cannot affect the next.
void Frm_PropertiesTest::MenuItemsStartInTheirStates()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);

    Shown s;
    // Works for menus too: when no action has the name, Item takes the menu's own action.
    QAction* action = s.Item(item.toLatin1().constData());
    // The caption as shown; the "&" only marks the letter of its Alt key.
    QCOMPARE(QString(action->text()).remove(u'&'), caption);
    QCOMPARE(action->text().count(u'&'), 1); // one Alt letter each
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    if (item == "MItem_ViewFileFull") { // a radio item that does nothing when clicked
        // In an exclusive group, triggering the checked item leaves it checked; an ordinary
        // checkable item would be switched off here.
        action->trigger();
        QVERIFY(action->isChecked());
        QVERIFY(action->actionGroup() && action->actionGroup()->isExclusive());
    }
}

void Frm_PropertiesTest::ControlsShowCaptionsAndHints_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("expected");

    // The tag joins control and property, as in "E_FirstRow.toolTip", which keeps rows for the
    // same control apart.
    const auto row = [](const char* control, const char* property, const char* expected) {
        QTest::newRow(QByteArray(control).append('.').append(property)) << QString::fromLatin1(
            control) << QString::fromLatin1(property) << QString::fromUtf8(expected);
    };
    // Trailing and repeated spaces are part of the expected text, as the comparison is exact.
    row("L_ExcellfileName", "text", "Внести имя Excel файла :  ");
    row("L_ExcellSheetName", "text", "Имя листа Excel с данными :  ");
    row("L_OutDir", "text", "Укажите имя папки для формируемых Html страниц :  ");
    row("E_ExcellFileName", "toolTip", "Имя прайс - листа");
    row("E_ExcellSheetName", "toolTip", "Имя листа Excel в прайс-листе");
    row("GroupBox1", "title", "Параметры прайс-листа");
    row("L_FirstRow", "text", "№ первой строки :  ");
    row("L_InfCells", "text", "Кол-во инф. ячеек :                                  ");
    row("L_NotCuttedRowNum", "text", "Кол-во неразбиваемых строк раздела :  ");
    row("L_MinCharInTitle", "toolTip", "Минимальное количество символов в слове заголовка");
    row("Label1", "text", "№ строки шапки :  ");
    row("L_MaxHtmlRow", "text", "Макс. кол-во строк  :");
    row("E_FirstRow", "toolTip", "Номер строки  в файле прайс-листа с которой начинать разбиение");
    row("E_InfCells", "toolTip",
        "Количество информативных столбцов\nесли указано -1 то программа автоматически посчитает "
        "\nкол-во информативных столбцов");
    row("E_HeadRowNum", "toolTip",
        "Номер строки с заголовками столбцов\nесли номер строки = 0 значит заголовки столюцов "
        "выводиться не будут");
    row("GB_Checkers", "title", "Дополнительно ");
    row("CB_Translit", "text", "Переводить имена HTML файлов в транслит ");
    row("CB_AutoNumHtmlRow", "toolTip",
        "Создавать или нет столбец с автоматической \nнумерацией строк таблицы в html файле");
    row("E_TitleContent", "toolTip",
        "Необходимо ввести фразу заголовка HTML файла, \nкоторая будет отображаться в Строке "
        "заголовка Internet броузера.\nВ Html файл добавится запись\n<Title>Введенный "
        "заголовок</Title>\nЕсли строка заголовка будет пуста в раздел [Title] будет записываться "
        "\nзаголовок таблицы из сгенерированного html файла.");
    row("E_HtmlAddressRec", "toolTip",
        "Реквизиты должны быть оформлены в виде корректного \nпредложения Html\nНапример :\n  "
        "<br>Телефон <b>+7 (333-3) 33 - 33 - 33</b></br>");
    row("GB_SHtmlMetaDescription", "title",
        "Введите дополнительное описание ( Description ). В маленьком окне справа укажите "
        "максимальную длину описания ");
    row("GB_AutoHtmlAddressRec", "title",
        "Внести реквизиты  без Html кода (телефон, e-mail и пр.)");
    row("GB_HtmlHead", "title", "Начало Заголовока Html");
    row("GB_EHtmlTbl", "title", "Конец  таблицы Html");
    // An empty expectation is a check as well: these two fields must show no hint.
    row("E_PhoneWithoutHtml", "toolTip", "");
    row("E_HtmlTop", "toolTip", "");
}

// Reads the property by its name, so one test body serves labels, hints and titles. Group boxes
// are the exception, since a long title may be moved out of the box.
void Frm_PropertiesTest::ControlsShowCaptionsAndHints()
{
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QString, expected);

    Shown s;
    QWidget* widget = s.Get(control.toLatin1().constData());
    QString shown = widget->property(property.toLatin1().constData()).toString();
    if (auto* group = qobject_cast<QGroupBox*>(widget); group && property == "title") {
        // GroupCaption gives the caption wherever it is shown, so the final comparison is the same
        // for wrapped and unwrapped titles.
        shown = GroupCaption(*group);
        if (group->title().isEmpty()) // wrapped: the label above the frame shows it whole
            QCOMPARE(s.window.findChild<QLabel*>(control + QStringLiteral("_Caption"))->text(),
                expected);
    }
    QCOMPARE(shown, expected);
}

void Frm_PropertiesTest::FieldsKeepTheirLengthLimits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("limit");

    // Eight number fields share the limit of five characters; the two rows after them have limits
    // of their own.
    for (const char* field : { "E_FirstRow", "E_InfCol", "E_InfCells", "E_InfColNumber",
             "E_NotCuttedRowNum", "E_MinCharInTitle", "E_HeadRowNum", "E_MaxHtmlRow" })
        QTest::newRow(field) << QString::fromLatin1(field) << 5;
    QTest::newRow("E_MaxDescriptionLength") << "E_MaxDescriptionLength" << 0;
    QTest::newRow("E_ExcellSheetName") << "E_ExcellSheetName" << 255;
}

// The fields have to be MemoEdit controls: a name that is not found as one stops the whole program
// through qFatal in Get.
void Frm_PropertiesTest::FieldsKeepTheirLengthLimits()
{
    QFETCH(QString, field);
    QFETCH(int, limit);
    Shown s;
    QCOMPARE(s.Memo(field.toLatin1().constData())->maxLength(), limit);
}

void Frm_PropertiesTest::CheckBoxesShowCaptionLeftAndHintsStayAMinute()
{
    Shown s;
    const QList<QCheckBox*> boxes = s.window.findChildren<QCheckBox*>();
    // The count is exact, so a check box added to the window has to be counted here too.
    QCOMPARE(boxes.size(), 5);
    for (QCheckBox* box : boxes)
        QCOMPARE(box->layoutDirection(), Qt::RightToLeft);
    // Counts the widgets with a hint, because the loop would also pass if there were none at all;
    // the floor of 20 below rules that out.
    int hinted = 0;
    for (QWidget* widget : s.window.findChildren<QWidget*>()) {
        if (widget->toolTip().isEmpty())
            continue;
        ++hinted;
        // In milliseconds, so one minute. Qt's default of -1 would derive the time from the length
        // of the text.
        QCOMPARE(widget->toolTipDuration(), 60000);
    }
    QVERIFY(hinted >= 20);
}

void Frm_PropertiesTest::NewShowsPagesAndEnablesMenu()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    QVERIFY(!s.Get("PrgFileFull_Pnl")->isHidden());
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    QCOMPARE(s.VisibleTabs(), QStringList({ "TS_PrjProperties", "TS_CommonParameters" }));
    // The panel with the pages is now shown, yet the window keeps its starting height; a new
    // project alone does not make it grow.
    QCOMPARE(s.OuterHeight(), 160);
    for (const char* item : { "MItem_FileSave", "MItem_FileSaveAs", "MItem_FileRun", "MItem_View" })
        QVERIFY2(s.Item(item)->isEnabled(), item);
    // Asks the application and not the window, so this needs the window to be active as well as
    // the field to be chosen.
    QCOMPARE(QApplication::focusWidget(), s.Get("E_ExcellFileName"));
    // The new project's own default, which the tests that run the sample workbook replace with 1.
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("2"));
    QCOMPARE(s.Memo("E_Delimeter")->toPlainText(), QStringLiteral(" "));
    QVERIFY(s.Get<QCheckBox>("CB_Translit")->isChecked());
    QCOMPARE(s.StatusText(), QStringLiteral("Проект : Пусто"));
}

void Frm_PropertiesTest::AboutOpensOwnedByTheWindow()
{
    ModalCloser closer;
    Shown s;
    s.Trigger("MItem_About");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].className, QStringLiteral("quillmere::TAbout_Frm"));
    QCOMPARE(closer.seen[0].title, QStringLiteral("О программе"));
    QCOMPARE(closer.seen[0].ownerClass, QStringLiteral("quillmere::TProperties_frm"));
    // The dialog is a child of the main window, so if it were just hidden after closing it would
    // still be found here, and one more would pile up with each opening.
    QVERIFY(s.window.findChildren<TAbout_Frm*>().isEmpty()); // freed once closed
}

void Frm_PropertiesTest::F10OpensTheMenuBar()
{
    Shown s;
    // The key press is meant for the active window, so the window is activated first.
    s.window.activateWindow();
    QTest::keyClick(&s.window, Qt::Key_F10);
    auto* bar = s.Get<QMenuBar>("MMenu");
    // Retries for a while, as the menu may open only after further events have been handled.
    QTRY_COMPARE(bar->activeAction(), s.Get<QMenu>("MItem_File")->menuAction());
    // Closes the open popup before the window is destroyed at the end of the test.
    s.Get<QMenu>("MItem_File")->hide();
}

// Defines main for the whole class, including the tests kept in other files, so it may stand in
// just one of them. It creates the QApplication that the windows need and then runs the slots.
QTEST_MAIN(Frm_PropertiesTest)
