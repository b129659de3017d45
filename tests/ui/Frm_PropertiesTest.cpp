#include <filesystem>
#include <fstream>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "engine/Cp1251.h"
#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "tests/support/TestSupport.h"
#include "ui/FrmAbout.h"
#include "ui/FrmPreview.h"
#include "ui/Frm_Properties.h"
#include "ui/MemoEdit.h"
#include "ui/QtText.h"
#include "ui/WindowFit.h"

using namespace quillmere;

namespace {

const QString kCaption = QStringLiteral("Разбиение и конвертация прайс листа");
const QString kExcellFilter = QStringLiteral("Файлы Excel (*.xls *.xlsx *.xlsm *.ods)");
const QString kIniFilter = QStringLiteral("Файлы проектов (*.ini)");

// A shown main window whose dialogs answer from a script.
struct Shown {
    Shown()
    {
        window.SetDialogRunner(dialogs);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A window manager may frame the window a little later; its size follows then.
        QTRY_COMPARE_WITH_TIMEOUT(window.frameGeometry().size(), QSize(628, 160), 2500);
    }

    template <typename T = QWidget> T* Get(const char* name)
    {
        T* widget = window.findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QAction* Item(const char* name)
    {
        if (auto* action = window.findChild<QAction*>(QString::fromLatin1(name)))
            return action;
        return Get<QMenu>(name)->menuAction();
    }
    void Trigger(const char* name) { Item(name)->trigger(); }
    MemoEdit* Memo(const char* name) { return Get<MemoEdit>(name); }
    QTabWidget* Pages() { return Get<QTabWidget>("PrgFileFull_PC"); }
    // As the user does it: a click on the page's tab.
    void ClickTab(const char* page)
    {
        QTabBar* bar = Pages()->tabBar();
        const int index = Pages()->indexOf(Get(page));
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
    QString ActivePage() { return Pages()->currentWidget()->objectName(); }
    QStringList VisibleTabs()
    {
        QStringList names;
        for (int i = 0; i < Pages()->count(); ++i) {
            if (Pages()->isTabVisible(i))
                names << Pages()->widget(i)->objectName();
        }
        return names;
    }
    int OuterHeight() { return window.frameGeometry().height(); }
    QString StatusText() { return Get<QLabel>("StatusBar_Panel")->text(); }

    ScriptedDialogs dialogs;
    TProperties_frm window;
};

void WriteFile(const QString& path, const char* bytes)
{
    std::ofstream(std::filesystem::path(path.toStdString()), std::ios::binary) << bytes;
}

} // namespace

class Frm_PropertiesTest : public QObject {
    Q_OBJECT

private slots:
    // What an earlier run of the tests remembered is forgotten first.
    void initTestCase()
    {
        QSettings(QStringLiteral("quillmere"), QStringLiteral("quillmere")).clear();
    }
    void StartsShortCentredAndEmpty();
    void MenuHoldsItsItemsInOrder();
    void MenuItemsStartInTheirStates_data();
    void MenuItemsStartInTheirStates();
    void ControlsShowCaptionsAndHints_data();
    void ControlsShowCaptionsAndHints();
    void FieldsKeepTheirLengthLimits_data();
    void FieldsKeepTheirLengthLimits();
    void CheckBoxesShowCaptionLeftAndHintsStayAMinute();
    void NewShowsPagesAndEnablesMenu();
    void HeightFollowsOnlyTheUsersTabChanges();
    void ViewCommandsHideAndShowTabs();
    void ValidationBringsAHiddenPageToTheFront();
    void SiteGroupShowsTheProjectAndFocusesABadAddress();
    void AddressGroupsSwapAndKeepTheirText();
    void OpenShowsTheChosenProject();
    void FailedOpenKeepsTheProject();
    void SaveAsksForAFileOnceAndAddsTheSuffix();
    void WorkbookChooserAlwaysOpensOnWorkbooks();
    void FolderChooserWritesOnlyAChosenFolder();
    void AboutOpensOwnedByTheWindow();
    void ExitAsksAboutUnsavedEdits();
    void WidthAndPlaceSurviveATabChange();
    void NumberFieldsTakeDigitsAndShowFive();
    void OneLineFieldsTakeNoLineBreaks();
    void ValidationMessageNamesTheField();
    void PagesKeepOneFontAndNothingWraps();
    void AllTabsShowWholeAtTheStartingWidth();
    void RunThatFailsValidationShowsOneBoxAndWritesNothing();
    void RunFromTheMenuWritesThePages();
    void RelativePathsAreTakenFromTheProject();
    void PreviewShowsTheRunsSectionsAndPages();
    void RecentProjectsOpenAndForgetVanishedOnes();
    void DropOpensAProjectOrFillsTheWorkbook();
    void ChoosersStartWhereTheyWereLastUsed();
    void F10OpensTheMenuBar();
};

namespace {

// Records what would be handed to the desktop.
struct RecordingOpener final : UrlOpener {
    void Open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

void DropOn(QWidget& window, const QString& file)
{
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &drop);
}

QString SavedProject(const QTemporaryDir& temp, const char* name, std::int32_t firstRow)
{
    const QString file = QDir::toNativeSeparators(temp.filePath(QString::fromLatin1(name)));
    RunParameters params;
    SetDefaultValues(params);
    params.FirstRow = firstRow;
    WriteProjectFile(ToCp1251(file), params);
    return file;
}

} // namespace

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
    QVERIFY((s.window.frameGeometry().center() - screen.center()).manhattanLength() <= 2);
    QVERIFY(s.Get("PrgFileFull_Pnl")->isHidden());
    QCOMPARE(s.StatusText(), QStringLiteral("Проект : Пусто"));
    QCOMPARE(s.Pages()->tabPosition(), QTabWidget::South);
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    QVERIFY(closer.seen.empty());
}

void Frm_PropertiesTest::MenuHoldsItsItemsInOrder()
{
    Shown s;
    QStringList names;
    const std::function<void(const QList<QAction*>&, int)> walk =
        [&](const QList<QAction*>& actions, int depth) {
            for (QAction* action : actions) {
                QString name = action->menu() ? action->menu()->objectName() : action->objectName();
                if (action->isSeparator())
                    name += QStringLiteral("(separator)");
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

void Frm_PropertiesTest::MenuItemsStartInTheirStates_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");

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
    row("MItem_View", "Вид", false);
    row("MItem_ViewMain", "Дополнительные параметры", true, true, true);
    row("MItem_ViewFull", "Детальные настройки HTML", true, true, false);
    row("MItem_ViewPreview", "Просмотр", false); // until a run has written pages
    row("MItem_FileRecent", "Недавние проекты", true);
    row("MItem_About", "О программе", true);
}

void Frm_PropertiesTest::MenuItemsStartInTheirStates()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);

    Shown s;
    QAction* action = s.Item(item.toLatin1().constData());
    // The caption as shown; the "&" only marks the letter of its Alt key.
    QCOMPARE(QString(action->text()).remove(u'&'), caption);
    QCOMPARE(action->text().count(u'&'), 1); // one Alt letter each
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    if (item == "MItem_ViewFileFull") { // a radio item that does nothing when clicked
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

    const auto row = [](const char* control, const char* property, const char* expected) {
        QTest::newRow(QByteArray(control).append('.').append(property)) << QString::fromLatin1(
            control) << QString::fromLatin1(property) << QString::fromUtf8(expected);
    };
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
    row("E_PhoneWithoutHtml", "toolTip", "");
    row("E_HtmlTop", "toolTip", "");
}

void Frm_PropertiesTest::ControlsShowCaptionsAndHints()
{
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QString, expected);

    Shown s;
    QWidget* widget = s.Get(control.toLatin1().constData());
    QString shown = widget->property(property.toLatin1().constData()).toString();
    if (auto* group = qobject_cast<QGroupBox*>(widget); group && property == "title") {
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

    for (const char* field : { "E_FirstRow", "E_InfCol", "E_InfCells", "E_InfColNumber",
             "E_NotCuttedRowNum", "E_MinCharInTitle", "E_HeadRowNum", "E_MaxHtmlRow" })
        QTest::newRow(field) << QString::fromLatin1(field) << 5;
    QTest::newRow("E_MaxDescriptionLength") << "E_MaxDescriptionLength" << 0;
    QTest::newRow("E_ExcellSheetName") << "E_ExcellSheetName" << 255;
}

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
    QCOMPARE(boxes.size(), 5);
    for (QCheckBox* box : boxes)
        QCOMPARE(box->layoutDirection(), Qt::RightToLeft);
    int hinted = 0;
    for (QWidget* widget : s.window.findChildren<QWidget*>()) {
        if (widget->toolTip().isEmpty())
            continue;
        ++hinted;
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
    QCOMPARE(s.OuterHeight(), 160);
    for (const char* item : { "MItem_FileSave", "MItem_FileSaveAs", "MItem_FileRun", "MItem_View" })
        QVERIFY2(s.Item(item)->isEnabled(), item);
    QCOMPARE(QApplication::focusWidget(), s.Get("E_ExcellFileName"));
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("2"));
    QCOMPARE(s.Memo("E_Delimeter")->toPlainText(), QStringLiteral(" "));
    QVERIFY(s.Get<QCheckBox>("CB_Translit")->isChecked());
    QCOMPARE(s.StatusText(), QStringLiteral("Проект : Пусто"));
}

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

void Frm_PropertiesTest::ValidationBringsAHiddenPageToTheFront()
{
    ModalCloser closer;
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Trigger("MItem_ViewMain"); // hides "Доп. параметры"
    s.Memo("E_FirstRow")->clear();
    s.Trigger("MItem_FileSave");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, ToQString(ErrorMessageFor(ErrorCode::FieldsIncomplete)));
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_CommonParameters"));
    QVERIFY(s.Get("TS_CommonParameters")->isVisible());
    QCOMPARE(s.VisibleTabs(), QStringList({ "TS_PrjProperties" }));
    QCOMPARE(s.window.focusWidget(), s.Get("E_FirstRow"));
    QCOMPARE(s.OuterHeight(), 160);
}

void Frm_PropertiesTest::SiteGroupShowsTheProjectAndFocusesABadAddress()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString book = temp.filePath(QStringLiteral("book.xlsx"));
    std::ofstream(book.toStdString()) << "x";
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    QCOMPARE(s.Memo("E_IndexFileName")->toPlainText(), QStringLiteral("index.html"));
    QCOMPARE(s.Memo("E_IndexTitle")->toPlainText(), QStringLiteral("Прайс-лист"));
    QCOMPARE(s.Memo("E_SitemapUrl")->toPlainText(), QString());
    QVERIFY(s.Get<QCheckBox>("CB_PageLinks")->isChecked());
    auto* charset = s.Get<QComboBox>("CMB_OutputCharset");
    QCOMPARE(charset->count(), 2);
    QCOMPARE(charset->currentText(), QStringLiteral("utf-8"));
    for (const char* hinted :
        { "E_IndexFileName", "E_SitemapUrl", "CB_PageLinks", "CMB_OutputCharset" })
        QVERIFY2(!s.Get(hinted)->toolTip().isEmpty(), hinted);
    QCOMPARE(s.Get("GB_Site")->parentWidget()->objectName(), QStringLiteral("CommonGroups"));

    // What the user picks reaches the record; a bad address names its field.
    s.Memo("E_ExcellFileName")->setPlainText(book);
    charset->setCurrentText(QStringLiteral("windows-1251"));
    s.Memo("E_SitemapUrl")->setPlainText(QStringLiteral("www.example.com"));
    s.Trigger("MItem_FileSave");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, ToQString(ErrorMessageFor(ErrorCode::SitemapUrlInvalid)));
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_CommonParameters"));
    QCOMPARE(s.window.focusWidget(), s.Get("E_SitemapUrl"));
    QCOMPARE(s.window.Parameters().OutputCharset, std::string("windows-1251"));
    QCOMPARE(s.window.Parameters().SitemapUrl, std::string("www.example.com"));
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

void Frm_PropertiesTest::OpenShowsTheChosenProject()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString file = QDir::toNativeSeparators(temp.filePath(QStringLiteral("Прайс.ini")));
    RunParameters params;
    SetDefaultValues(params);
    params.FirstRow = 7;
    WriteProjectFile(ToCp1251(file), params);

    Shown s;
    s.Trigger("MItem_FileOpen"); // cancelled: nothing changes
    QVERIFY(s.Get("PrgFileFull_Pnl")->isHidden());
    QCOMPARE(s.StatusText(), QStringLiteral("Проект : Пусто"));
    QVERIFY(!s.Item("MItem_FileSave")->isEnabled());

    s.dialogs.answers.push_back(file);
    s.Trigger("MItem_FileOpen");
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 2 });
    QCOMPARE(s.dialogs.seen.back().nameFilter, kIniFilter);
    QCOMPARE(s.dialogs.seen.back().acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(s.StatusText(), QStringLiteral("Проект: ") + file);
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(file));
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("7"));
    QVERIFY(!s.Get("PrgFileFull_Pnl")->isHidden());
    QVERIFY(s.Item("MItem_FileRun")->isEnabled());
    QVERIFY(closer.seen.empty());
}

void Frm_PropertiesTest::FailedOpenKeepsTheProject()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString project = QDir::toNativeSeparators(temp.filePath(QStringLiteral("shop.ini")));
    const QString book = QDir::toNativeSeparators(temp.filePath(QStringLiteral("book.xlsx")));
    WriteFile(book, "PK not a project");
    RunParameters params;
    SetDefaultValues(params);
    params.FirstRow = 7;
    WriteProjectFile(ToCp1251(project), params);

    Shown s;
    s.dialogs.answers = { project, book, book };
    s.Trigger("MItem_FileOpen");
    s.Get<QToolButton>("BtnExcelFileOpen")->click(); // fills the workbook name
    s.Trigger("MItem_FileSave");
    s.Trigger("MItem_FileOpen"); // the workbook picked as a project
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, ToQString(ErrorMessageFor(ErrorCode::BadIniFormat)));
    QCOMPARE(closer.seen[0].title, kCaption);
    QCOMPARE(closer.seen[0].icon, QMessageBox::Critical);
    QCOMPARE(closer.seen[0].ownerClass, QStringLiteral("quillmere::TProperties_frm"));
    QCOMPARE(s.StatusText(), QStringLiteral("Проект: ") + project);
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(project));
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("7"));
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), book);
    QVERIFY(!s.Get("PrgFileFull_Pnl")->isHidden());

    // The project chooser starts on projects and is never filled in with the workbook.
    const ScriptedDialogs::Seen& chooser = s.dialogs.seen.back();
    QCOMPARE(chooser.nameFilter, kIniFilter);
    for (const QString& selected : chooser.selected)
        QVERIFY2(!selected.endsWith(QStringLiteral("book.xlsx")), qPrintable(selected));
}

void Frm_PropertiesTest::SaveAsksForAFileOnceAndAddsTheSuffix()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString workbook = temp.filePath(QStringLiteral("book.xlsx"));
    WriteFile(workbook, "not read by a save");
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_ExcellFileName")->setPlainText(workbook);
    s.Memo("E_OutDirName")->setPlainText(temp.path());

    s.dialogs.answers.push_back(QDir::toNativeSeparators(temp.filePath(QStringLiteral("project"))));
    s.Trigger("MItem_FileSave");
    const QString saved = QDir::toNativeSeparators(temp.filePath(QStringLiteral("project.ini")));
    QVERIFY(QFileInfo::exists(saved));
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 1 });
    const ScriptedDialogs::Seen& dialog = s.dialogs.seen[0];
    QCOMPARE(dialog.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(dialog.nameFilter, kIniFilter);
    QCOMPARE(dialog.defaultSuffix, QStringLiteral("ini"));
    QVERIFY(!dialog.confirmsOverwrite);
    QCOMPARE(s.StatusText(), QStringLiteral("Проект: ") + saved);

    s.Trigger("MItem_FileSave"); // the project has its file now: no dialog
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 1 });
    s.Trigger("MItem_FileSaveAs"); // cancelled: nothing written, and the project has no file
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 2 });
    QCOMPARE(s.window.ProjectFileName(), std::string());
    QCOMPARE(s.StatusText(), QStringLiteral("Проект: ") + saved);
    QVERIFY(closer.seen.empty());
}

void Frm_PropertiesTest::WorkbookChooserAlwaysOpensOnWorkbooks()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Trigger("MItem_FileOpen"); // leaves the shared dialog on "Ini files"
    QCOMPARE(s.dialogs.seen.back().nameFilter, kIniFilter);

    const QString book = QStringLiteral("/data/Прайс 2024.xlsx");
    s.dialogs.answers.push_back(book);
    s.Get<QToolButton>("BtnExcelFileOpen")->click();
    QCOMPARE(s.dialogs.seen.back().nameFilter, kExcellFilter);
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), book);
    QCOMPARE(s.window.Parameters().ExcellFileName, ToCp1251(book));

    s.Get<QToolButton>("BtnExcelFileOpen")->click(); // cancelled
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 3 });
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), book);
}

void Frm_PropertiesTest::FolderChooserWritesOnlyAChosenFolder()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    const QString typed = QStringLiteral(" /no/such folder ");
    s.Memo("E_OutDirName")->setPlainText(typed);
    s.Get<QToolButton>("BtnOpenOutDir")->click(); // cancelled
    QCOMPARE(s.Memo("E_OutDirName")->toPlainText(), typed);
    QCOMPARE(
        s.dialogs.seen.back().title, QStringLiteral("Укажите папку для создаваемых Html файлов"));
    QCOMPARE(s.dialogs.seen.back().fileMode, QFileDialog::Directory);

    QTemporaryDir temp;
    s.dialogs.answers.push_back(QDir::toNativeSeparators(temp.path()));
    s.Get<QToolButton>("BtnOpenOutDir")->click();
    QCOMPARE(s.Memo("E_OutDirName")->toPlainText(), QDir::toNativeSeparators(temp.path()));
    s.Get<QToolButton>("BtnOpenOutDir")->click(); // an existing folder opens selected
    QCOMPARE(s.dialogs.seen.back().selected, QStringList { QDir(temp.path()).absolutePath() });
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
    QVERIFY(s.window.findChildren<TAbout_Frm*>().isEmpty()); // freed once closed
}

void Frm_PropertiesTest::ExitAsksAboutUnsavedEdits()
{
    QTemporaryDir temp;
    const QString book = temp.filePath(QStringLiteral("book.xlsx"));
    WriteFile(book, "not read by a save");
    const QString project = QDir::toNativeSeparators(temp.filePath(QStringLiteral("p.ini")));
    ModalCloser closer;
    Shown s;
    s.Trigger("MItem_FileExit"); // no project: nothing to ask
    QVERIFY(!s.window.isVisible());
    QVERIFY(closer.seen.empty());

    s.window.show();
    s.Trigger("MItem_FileNewPrg");
    s.Trigger("MItem_FileExit"); // nothing edited
    QVERIFY(!s.window.isVisible());
    QVERIFY(closer.seen.empty());

    s.window.show();
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_ExcellFileName")->setPlainText(book);
    closer.buttons = { QStringLiteral("Отмена") };
    s.Trigger("MItem_FileExit");
    QVERIFY(s.window.isVisible());
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(
        closer.seen[0].text, QStringLiteral("Сохранить изменения в проекте \"Новый проект\"?"));
    QStringList buttons = closer.seen[0].buttons;
    buttons.sort();
    QCOMPARE(buttons, QStringList({ "Не сохранять", "Отмена", "Сохранить" }));

    // "Открыть проект" and "Создать проект" ask the same; Cancel keeps the edit.
    s.dialogs.answers = { project };
    closer.buttons = { QStringLiteral("Отмена"), QStringLiteral("Отмена") };
    s.Trigger("MItem_FileOpen");
    s.Trigger("MItem_FileNewPrg");
    QCOMPARE(closer.seen.size(), std::size_t { 3 });
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), book);
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 0 });

    // Save asks for a name, writes, and the window closes.
    closer.buttons = { QStringLiteral("Сохранить") };
    s.Trigger("MItem_FileExit");
    QVERIFY(!s.window.isVisible());
    QVERIFY(QFileInfo::exists(project));

    // Discard closes without writing.
    s.window.show();
    s.Memo("E_FirstRow")->setPlainText(QStringLiteral("9"));
    closer.buttons = { QStringLiteral("Не сохранять") };
    s.window.close();
    QVERIFY(!s.window.isVisible());
    RunParameters saved;
    QCOMPARE(LoadProjectFile(ToCp1251(project), saved), ErrorCode::Success);
    QCOMPARE(saved.FirstRow, 2);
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

void Frm_PropertiesTest::ValidationMessageNamesTheField()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString book = temp.filePath(QStringLiteral("book.xlsx"));
    WriteFile(book, "not read by a save");
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_ExcellFileName")->setPlainText(book);
    s.Memo("E_InfCol")->clear();
    s.Trigger("MItem_FileSave");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, ToQString(ErrorMessageFor(ErrorCode::FieldsIncomplete)));
    QCOMPARE(closer.seen[0].informative, QStringLiteral("Поле: № столбца заголовка"));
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

void Frm_PropertiesTest::RunThatFailsValidationShowsOneBoxAndWritesNothing()
{
    ModalCloser closer;
    QTemporaryDir temp;
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_ExcellFileName")->setPlainText(temp.filePath(QStringLiteral("missing.xlsx")));
    s.Memo("E_OutDirName")->setPlainText(temp.path());
    s.ClickTab("TS_CommonParameters");

    s.Trigger("MItem_FileRunFull");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, ToQString(ErrorMessageFor(ErrorCode::WorkbookNotFound)));
    QCOMPARE(closer.seen[0].title, QStringLiteral("Пожалуйста, подождите ..."));
    QCOMPARE(closer.seen[0].ownerClass, QStringLiteral("quillmere::TWhate_Frm"));
    QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    QCOMPARE(s.OuterHeight(), 575);
    QVERIFY(s.window.isEnabled() && !QApplication::activeModalWidget());

    // Each command has a progress window of its own, gone once it is over.
    s.Trigger("MItem_FileRunFull");
    QCOMPARE(closer.seen.size(), std::size_t { 2 });
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!top->inherits("quillmere::TWhate_Frm"));
}

void Frm_PropertiesTest::RunFromTheMenuWritesThePages()
{
    const QString workbook = QString::fromStdString(TestData("xls/fonts.xls").string());
    QVERIFY2(QFileInfo::exists(workbook), qPrintable(workbook));
    ModalCloser closer;
    QTemporaryDir temp;
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_ExcellFileName")->setPlainText(workbook);
    s.Memo("E_ExcellSheetName")->setPlainText(QStringLiteral("Fonts"));
    s.Memo("E_OutDirName")->setPlainText(temp.path());
    s.Memo("E_FirstRow")->setPlainText(QStringLiteral("1"));
    s.Memo("E_HeadRowNum")->setPlainText(QStringLiteral("0"));
    s.Memo("E_InfCells")->setPlainText(QStringLiteral("1"));

    s.Trigger("MItem_FileRunFull");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, QStringLiteral("Процесс успешно завершен"));
    QCOMPARE(closer.seen[0].icon, QMessageBox::Information);
    QCOMPARE(closer.seen[0].owner, &s.window); // modal to the main window, over it
    // A new project makes a site: the pages and their index, in UTF-8.
    const QStringList pages = QDir(temp.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(pages, QStringList({ "index.html", "razdel_1.html" }));
    const auto read = [&temp](const QString& name) {
        std::ifstream file(
            std::filesystem::path(temp.filePath(name).toStdString()), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    };
    const std::string text = read(QStringLiteral("razdel_1.html"));
    QVERIFY(text.find("Товар") != std::string::npos);
    QVERIFY(text.find("Подраздел") != std::string::npos);
    QVERIFY(text.find("charset=utf-8") != std::string::npos);
    QVERIFY(
        read(QStringLiteral("index.html")).find("<a href=\"razdel_1.html\">") != std::string::npos);
}

void Frm_PropertiesTest::RelativePathsAreTakenFromTheProject()
{
    const QString data = QString::fromLocal8Bit(qgetenv("QUILLMERE_TEST_DATA"));
    QTemporaryDir temp;
    QDir(temp.path()).mkpath(QStringLiteral("shop/pages"));
    QVERIFY(QFile::copy(data + QStringLiteral("/xls/fonts.xls"), temp.filePath("shop/book.xls")));
    RunParameters params;
    SetDefaultValues(params);
    params.ExcellFileName = "book.xls";
    params.ExcellSheetName = "Fonts";
    params.OutHtmlDir = "pages";
    params.FirstRow = 1;
    params.HeadRowNum = 0;
    params.InfCells = 1;
    const QString project = QDir::toNativeSeparators(temp.filePath(QStringLiteral("shop/p.ini")));
    WriteProjectFile(ToCp1251(project), params);

    ModalCloser closer;
    Shown s;
    s.dialogs.answers = { project };
    s.Trigger("MItem_FileOpen");
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), QStringLiteral("book.xls"));
    s.Trigger("MItem_FileRunFull");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, QStringLiteral("Процесс успешно завершен"));
    QCOMPARE(QDir(temp.filePath("shop/pages")).entryList(QDir::Files, QDir::Name),
        QStringList({ "index.html", "razdel_1.html" }));

    // A workbook that is not there: the message names the path that was tried.
    s.Memo("E_ExcellFileName")->setPlainText(QStringLiteral("gone.xls"));
    s.Trigger("MItem_FileRunFull");
    QCOMPARE(closer.seen.size(), std::size_t { 2 });
    QCOMPARE(closer.seen[1].text, ToQString(ErrorMessageFor(ErrorCode::WorkbookNotFound)));
    QVERIFY2(closer.seen[1].informative.endsWith(
                 QStringLiteral("Путь: ") + QDir::cleanPath(temp.filePath("shop/gone.xls"))),
        qPrintable(closer.seen[1].informative));
}

void Frm_PropertiesTest::PreviewShowsTheRunsSectionsAndPages()
{
    QTemporaryDir temp;
    const auto page = [&temp](const char* name, const char* title) {
        const QString file = temp.filePath(QString::fromLatin1(name));
        WriteFile(file,
            ("<html><head><meta http-equiv=\"Content-type\" content=\"text/html; "
             "charset=windows-1251\"><title>"
                + Utf8ToCp1251(title) + "</title></head><body><table><tr><td>"
                + Utf8ToCp1251(std::string(title) + " стол") + "</td></tr></table></body></html>")
                .c_str());
        return file.toStdString();
    };
    RunReport report;
    report.result = ErrorCode::Success;
    report.folder = temp.path();
    report.pagesUtf8 = { page("mebel_1.html", "Мебель"), page("mebel_2.html", "Мебель"),
        page("stulya_1.html", "Стулья"), page("tehnika_1.html", "Техника") };
    RecordingOpener opener;
    Shown s;
    s.window.SetUrlOpener(opener);
    s.Trigger("MItem_FileNewPrg");
    s.window.RunDone(report, RunFollowUp::Preview);
    QVERIFY(s.Item("MItem_ViewPreview")->isEnabled());

    auto* preview = s.window.findChild<TPreview_Frm*>();
    QVERIFY(preview && preview->isVisible());
    auto* tree = preview->findChild<QTreeWidget*>("TV_Pages");
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Мебель"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    QCOMPARE(tree->topLevelItem(2)->text(0), QStringLiteral("Техника"));
    QCOMPARE(preview->CurrentPage(), QString::fromStdString(report.pagesUtf8[0]));
    auto* shown = preview->findChild<QTextBrowser*>("TB_Page");
    QVERIFY(shown->toPlainText().contains(QStringLiteral("Мебель стол")));

    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    QVERIFY(shown->toPlainText().contains(QStringLiteral("Стулья стол")));
    preview->findChild<QPushButton*>("BtnOpenInBrowser")->click();
    preview->findChild<QPushButton*>("BtnOpenFolder")->click();
    QCOMPARE(opener.opened.size(), std::size_t { 2 });
    QCOMPARE(opener.opened[0], QUrl::fromLocalFile(QString::fromStdString(report.pagesUtf8[2])));
    QCOMPARE(opener.opened[1], QUrl::fromLocalFile(temp.path()));
}

void Frm_PropertiesTest::RecentProjectsOpenAndForgetVanishedOnes()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString first = SavedProject(temp, "first.ini", 4);
    const QString second = SavedProject(temp, "second.ini", 5);
    Shown s;
    s.dialogs.answers = { first, second };
    s.Trigger("MItem_FileOpen");
    s.Trigger("MItem_FileOpen");
    QMenu* recent = s.Get<QMenu>("MItem_FileRecent");
    emit recent->aboutToShow();
    QList<QAction*> items = recent->actions();
    QVERIFY(items.size() >= 2);
    QCOMPARE(items[0]->data().toString(), second); // the last one first
    QCOMPARE(items[1]->data().toString(), first);

    items[1]->trigger();
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("4"));
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(first));

    QFile::remove(second);
    emit recent->aboutToShow();
    recent->actions()[1]->trigger(); // the vanished one
    QVERIFY(s.window.statusBar()->currentMessage().contains(second));
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(first));
    emit recent->aboutToShow();
    for (QAction* item : recent->actions())
        QVERIFY(item->data().toString() != second);
    QVERIFY(closer.seen.empty());
}

void Frm_PropertiesTest::DropOpensAProjectOrFillsTheWorkbook()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString project = SavedProject(temp, "dropped.ini", 6);
    const QString book = QDir::toNativeSeparators(temp.filePath(QStringLiteral("Прайс.xlsx")));
    Shown s;
    DropOn(s.window, book); // no project yet: a new one takes the workbook
    QVERIFY(!s.Get("PrgFileFull_Pnl")->isHidden());
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), book);

    closer.buttons = { QStringLiteral("Не сохранять") }; // the workbook name was an edit
    DropOn(s.window, project);
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(project));
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("6"));
}

void Frm_PropertiesTest::ChoosersStartWhereTheyWereLastUsed()
{
    QTemporaryDir temp;
    QDir(temp.path()).mkpath(QStringLiteral("books"));
    QDir(temp.path()).mkpath(QStringLiteral("projects"));
    const QString book = QDir::toNativeSeparators(temp.filePath(QStringLiteral("books/b.xlsx")));
    const QString project = SavedProject(temp, "projects/p.ini", 3);
    {
        Shown s;
        s.dialogs.answers = { project, book };
        s.Trigger("MItem_FileOpen");
        s.Get<QToolButton>("BtnExcelFileOpen")->click();
    }
    Shown again; // a later start of the program
    again.Trigger("MItem_FileOpen");
    again.Get<QToolButton>("BtnExcelFileOpen")->click();
    QCOMPARE(again.dialogs.seen[0].directory, QDir(temp.filePath("projects")).absolutePath());
    QCOMPARE(again.dialogs.seen[1].directory, QDir(temp.filePath("books")).absolutePath());
}

void Frm_PropertiesTest::F10OpensTheMenuBar()
{
    Shown s;
    s.window.activateWindow();
    QTest::keyClick(&s.window, Qt::Key_F10);
    auto* bar = s.Get<QMenuBar>("MMenu");
    QTRY_COMPARE(bar->activeAction(), s.Get<QMenu>("MItem_File")->menuAction());
    s.Get<QMenu>("MItem_File")->hide();
}

QTEST_MAIN(Frm_PropertiesTest)
#include "Frm_PropertiesTest.moc"
