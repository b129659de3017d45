// The main window's validation, runs and the preview of what a run wrote.
#include "Frm_PropertiesTest.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTreeWidget>

#include "engine/Cp1251.h"
#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "tests/support/TestSupport.h"
#include "ui/FrmPreview.h"
#include "ui/QtText.h"

using namespace quillmere;

namespace {

// Records what would be handed to the desktop.
struct RecordingOpener final : UrlOpener {
    // Keeps the address instead of starting a browser or file manager, so a test can check what
    // was asked for and in which order.
    void Open(const QUrl& url) override { opened.push_back(url); }
    std::vector<QUrl> opened;
};

} // namespace

// The emptied field sits on a page whose tab is hidden, so the user could not see what stopped the
// save. The window has to make that page current and put the cursor in the field.
void Frm_PropertiesTest::ValidationBringsAHiddenPageToTheFront()
{
    // Declared before the window, so it is in place while the window is built and, as locals die
    // in reverse order, still there when the window goes.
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
    // The page is current and visible although its tab stays hidden: bringing it forward does not
    // undo the View command.
    QCOMPARE(s.VisibleTabs(), QStringList({ "TS_PrjProperties" }));
    QCOMPARE(s.window.focusWidget(), s.Get("E_FirstRow"));
    // Still the starting height of 160, since the page was changed by the program and not by a
    // click on a tab.
    QCOMPARE(s.OuterHeight(), 160);
}

void Frm_PropertiesTest::SiteGroupShowsTheProjectAndFocusesABadAddress()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString book = temp.filePath(QStringLiteral("book.xlsx"));
    // The workbook path gets a file that exists, which leaves the sitemap address as the fault to
    // report. The stream is a temporary, so the file is closed before the window is built.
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
    // The record follows the fields even though the save was refused, the bad address included.
    QCOMPARE(s.window.Parameters().OutputCharset, std::string("windows-1251"));
    QCOMPARE(s.window.Parameters().SitemapUrl, std::string("www.example.com"));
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
    // One field is emptied and the rest keep the new project's values, so the field named in the
    // second part of the message can be this one alone.
    s.Memo("E_InfCol")->clear();
    s.Trigger("MItem_FileSave");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, ToQString(ErrorMessageFor(ErrorCode::FieldsIncomplete)));
    QCOMPARE(closer.seen[0].informative, QStringLiteral("Поле: № столбца заголовка"));
}

void Frm_PropertiesTest::RunThatFailsValidationShowsOneBoxAndWritesNothing()
{
    ModalCloser closer;
    QTemporaryDir temp;
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_ExcellFileName")->setPlainText(temp.filePath(QStringLiteral("missing.xlsx")));
    // The output folder is the same temporary folder, still empty because missing.xlsx was never
    // created. A single page or index written by the run would show up in the listing below.
    s.Memo("E_OutDirName")->setPlainText(temp.path());
    // Leaves the first page by a real click, so the later checks can tell that the failed run came
    // back to it by itself.
    s.ClickTab("TS_CommonParameters");

    s.Trigger("MItem_FileRunFull");
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, ToQString(ErrorMessageFor(ErrorCode::WorkbookNotFound)));
    QCOMPARE(closer.seen[0].title, QStringLiteral("Пожалуйста, подождите ..."));
    // The box belongs to the progress window, as the run is still under way when validation fails.
    // A finished run has its box owned by the main window instead.
    QCOMPARE(closer.seen[0].ownerClass, QStringLiteral("quillmere::TWhate_Frm"));
    QCOMPARE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(s.ActivePage(), QStringLiteral("TS_PrjProperties"));
    // The window starts at 160 high and the click on the tab came before this. The program's own
    // return to the first page must not shrink it back.
    QCOMPARE(s.OuterHeight(), 575);
    // The main window must be usable again: neither left disabled nor blocked by a modal window.
    QVERIFY(s.window.isEnabled() && !QApplication::activeModalWidget());

    // Each command has a progress window of its own, gone once it is over.
    s.Trigger("MItem_FileRunFull");
    QCOMPARE(closer.seen.size(), std::size_t { 2 });
    // The list of top-level widgets includes hidden ones, so this proves the progress windows were
    // destroyed and not merely hidden.
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY(!top->inherits("quillmere::TWhate_Frm"));
}

void Frm_PropertiesTest::RunFromTheMenuWritesThePages()
{
    const QString workbook = QString::fromStdString(TestData("xls/fonts.xls").string());
    // Checked first, so a missing sample workbook is reported with its path and not as a failed
    // run.
    QVERIFY2(QFileInfo::exists(workbook), qPrintable(workbook));
    ModalCloser closer;
    QTemporaryDir temp;
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    s.Memo("E_ExcellFileName")->setPlainText(workbook);
    s.Memo("E_ExcellSheetName")->setPlainText(QStringLiteral("Fonts"));
    s.Memo("E_OutDirName")->setPlainText(temp.path());
    // A new project starts at row 2 with a heading row. Here reading starts at row 1, heading row
    // 0 turns the column headings off, and one informative column is set by hand.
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
    // Reads the raw bytes with no line-end conversion, so the searches below see the encoding as
    // it was written.
    const auto read = [&temp](const QString& name) {
        std::ifstream file(
            std::filesystem::path(temp.filePath(name).toStdString()), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    };
    const std::string text = read(QStringLiteral("razdel_1.html"));
    // The bytes are compared with literals in UTF-8, so a page written in windows-1251 would not
    // match even if its words were right.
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
    // Creates shop and pages in one call. The copy below needs shop to exist, as QFile::copy does
    // not create folders.
    QDir(temp.path()).mkpath(QStringLiteral("shop/pages"));
    QVERIFY(QFile::copy(data + QStringLiteral("/xls/fonts.xls"), temp.filePath("shop/book.xls")));
    RunParameters params;
    SetDefaultValues(params);
    // Relative to the project file: with the project at shop/p.ini, book.xls means shop/book.xls
    // and pages means shop/pages.
    params.ExcellFileName = "book.xls";
    params.ExcellSheetName = "Fonts";
    params.OutHtmlDir = "pages";
    params.FirstRow = 1;
    params.HeadRowNum = 0;
    params.InfCells = 1;
    const QString project = QDir::toNativeSeparators(temp.filePath(QStringLiteral("shop/p.ini")));
    // The path is handed over in windows-1251, while the dialog answer below uses the same path as
    // a QString.
    WriteProjectFile(ToCp1251(project), params);

    ModalCloser closer;
    Shown s;
    s.dialogs.answers = { project };
    s.Trigger("MItem_FileOpen");
    // Opening leaves the relative name in the field as it was saved; the full path is worked out
    // for the run.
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
    // The message may begin with other text, so its end is compared. cleanPath gives the expected
    // path forward slashes and no redundant parts.
    QVERIFY2(closer.seen[1].informative.endsWith(
                 QStringLiteral("Путь: ") + QDir::cleanPath(temp.filePath("shop/gone.xls"))),
        qPrintable(closer.seen[1].informative));
}

void Frm_PropertiesTest::PreviewShowsTheRunsSectionsAndPages()
{
    QTemporaryDir temp;
    // Writes a small windows-1251 page and returns its path. The title goes into the title tag
    // and, with a word added, into the table, so the displayed text tells which page is open.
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
    // The report is built by hand, so the preview is tested without a workbook or a run.
    RunReport report;
    report.result = ErrorCode::Success;
    report.folder = temp.path();
    // Four pages but three sections: the first two share the title "Мебель" and must be grouped
    // under one entry with two children.
    report.pagesUtf8 = { page("mebel_1.html", "Мебель"), page("mebel_2.html", "Мебель"),
        page("stulya_1.html", "Стулья"), page("tehnika_1.html", "Техника") };
    // Declared before the window that is given it by reference, so it outlives that window.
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
    // The preview opens on the first page of the report without any selection by the user.
    QCOMPARE(preview->CurrentPage(), QString::fromStdString(report.pagesUtf8[0]));
    auto* shown = preview->findChild<QTextBrowser*>("TB_Page");
    QVERIFY(shown->toPlainText().contains(QStringLiteral("Мебель стол")));

    // The first section took pages 0 and 1, so the first child of the second section is page 2 of
    // the report, the one the browser button must open below.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    QVERIFY(shown->toPlainText().contains(QStringLiteral("Стулья стол")));
    preview->findChild<QPushButton*>("BtnOpenInBrowser")->click();
    preview->findChild<QPushButton*>("BtnOpenFolder")->click();
    QCOMPARE(opener.opened.size(), std::size_t { 2 });
    QCOMPARE(opener.opened[0], QUrl::fromLocalFile(QString::fromStdString(report.pagesUtf8[2])));
    QCOMPARE(opener.opened[1], QUrl::fromLocalFile(temp.path()));
}
