// The main window's project files and choosers: open, save, exit, recent projects, drops.
#include "Frm_PropertiesTest.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "ui/QtText.h"

using namespace quillmere;

namespace {

const QString kExcellFilter = QStringLiteral("Файлы Excel (*.xls *.xlsx *.xlsm *.ods)");
const QString kIniFilter = QStringLiteral("Файлы проектов (*.ini)");

// Plays a file drop as Qt delivers it: the drag enters first and must be accepted, then the drop
// follows. A failed QVERIFY returns from this helper only; the calling test is marked as failed
// but runs on.
void DropOn(QWidget& window, const QString& file)
{
    // The events only point to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(file) });
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&window, &drop);
}

// Writes a project of default values except for the first row. That number tells the projects
// apart once it shows in E_FirstRow. The path comes back with native separators, the form the
// window is expected to show.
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

// A cancelled chooser must leave the empty state alone, and a chosen file must reach the status
// line, the file name, the fields and the menu. The Cyrillic file name also takes the path through
// Windows-1251 and back.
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
    // The empty state has a space before the colon; the text with a file name has none.
    QCOMPARE(s.StatusText(), QStringLiteral("Проект : Пусто"));
    QVERIFY(!s.Item("MItem_FileSave")->isEnabled());

    s.dialogs.answers.push_back(file);
    s.Trigger("MItem_FileOpen");
    // The cancelled chooser is recorded too, which makes two.
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 2 });
    QCOMPARE(s.dialogs.seen.back().nameFilter, kIniFilter);
    QCOMPARE(s.dialogs.seen.back().acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(s.StatusText(), QStringLiteral("Проект: ") + file);
    // The window keeps the file name as Windows-1251 bytes, so the expected path is converted.
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(file));
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("7"));
    QVERIFY(!s.Get("PrgFileFull_Pnl")->isHidden());
    QVERIFY(s.Item("MItem_FileRun")->isEnabled());
    QVERIFY(closer.seen.empty());
}

// Opens a good project, then picks a workbook as if it were one. The error must be the single
// message box, and the first project must stay whole: its name, fields and visible panel.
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
    // The answers go out in order: the project to the first open, the workbook to its own chooser,
    // and the workbook again to the second open.
    s.dialogs.answers = { project, book, book };
    s.Trigger("MItem_FileOpen");
    s.Get<QToolButton>("BtnExcelFileOpen")->click(); // fills the workbook name
    // Saving clears the edit made by the workbook chooser. Without it, the next open would first
    // ask about unsaved changes and the count of boxes below would be off.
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

// The first save of a new project asks for a file, the second writes to the same one, and Save As
// asks again.
void Frm_PropertiesTest::SaveAsksForAFileOnceAndAddsTheSuffix()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString workbook = temp.filePath(QStringLiteral("book.xlsx"));
    WriteFile(workbook, "not read by a save");
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    // A save validates the settings first, and an untouched new project fails that, so the fields
    // are filled before it.
    s.Memo("E_ExcellFileName")->setPlainText(workbook);
    s.Memo("E_OutDirName")->setPlainText(temp.path());

    // The answer has no suffix, so "project" has to become "project.ini" on disk and in the status
    // line.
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

// The project chooser and the workbook chooser must each show their own filter, whichever was open
// before.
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
    // The setting follows the chooser at once, without a save or a validation.
    QCOMPARE(s.window.Parameters().ExcellFileName, ToCp1251(book));

    s.Get<QToolButton>("BtnExcelFileOpen")->click(); // cancelled
    // One project chooser, one workbook chooser that was answered and one that was cancelled.
    QCOMPARE(s.dialogs.seen.size(), std::size_t { 3 });
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), book);
}

// Cancelling the folder chooser must not touch the field, even when the typed folder does not
// exist.
void Frm_PropertiesTest::FolderChooserWritesOnlyAChosenFolder()
{
    Shown s;
    s.Trigger("MItem_FileNewPrg");
    // The spaces at both ends would show any trimming or rewriting of the text on cancel.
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

// Walks through every answer to the question about unsaved edits: Cancel keeps the window and the
// edit, Save writes and closes, Discard closes and leaves the file as it was. Exit only hides the
// window, so the same object is shown again between the steps.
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
    // These are the captions of the buttons to press, one for each box in the order they appear.
    closer.buttons = { QStringLiteral("Отмена") };
    s.Trigger("MItem_FileExit");
    QVERIFY(s.window.isVisible());
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(
        closer.seen[0].text, QStringLiteral("Сохранить изменения в проекте \"Новый проект\"?"));
    QStringList buttons = closer.seen[0].buttons;
    // The order of buttons in a box depends on the platform's style, so they are sorted before the
    // comparison.
    buttons.sort();
    QCOMPARE(buttons, QStringList({ "Не сохранять", "Отмена", "Сохранить" }));

    // "Открыть проект" and "Создать проект" ask the same; Cancel keeps the edit.
    s.dialogs.answers = { project };
    closer.buttons = { QStringLiteral("Отмена"), QStringLiteral("Отмена") };
    s.Trigger("MItem_FileOpen");
    s.Trigger("MItem_FileNewPrg");
    // The box from the exit above plus one each for open and new.
    QCOMPARE(closer.seen.size(), std::size_t { 3 });
    QCOMPARE(s.Memo("E_ExcellFileName")->toPlainText(), book);
    // The question comes before the chooser, so Cancel opens none. The queued answer stays unused
    // and serves the save below.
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
    // Closing the window directly asks the same question as the menu command.
    s.window.close();
    QVERIFY(!s.window.isVisible());
    RunParameters saved;
    QCOMPARE(LoadProjectFile(ToCp1251(project), saved), ErrorCode::Success);
    // The file still holds the 2 written by the save, not the discarded 9.
    QCOMPARE(saved.FirstRow, 2);
}

// Opens two projects, goes back to the first through the menu, then deletes the second and picks
// its entry.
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
    // The signal is sent by hand before each look at the entries, because the menu is never popped
    // up here.
    emit recent->aboutToShow();
    QList<QAction*> items = recent->actions();
    // Other entries may follow the projects, so only a minimum is checked.
    QVERIFY(items.size() >= 2);
    QCOMPARE(items[0]->data().toString(), second); // the last one first
    QCOMPARE(items[1]->data().toString(), first);

    // Opening the first project moves it to the front: second, first becomes first, second. The
    // vanished project is therefore at index 1 below.
    items[1]->trigger();
    QCOMPARE(s.Memo("E_FirstRow")->toPlainText(), QStringLiteral("4"));
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(first));

    QFile::remove(second);
    emit recent->aboutToShow();
    recent->actions()[1]->trigger(); // the vanished one
    // A missing file is reported in the status bar, not in a message box, and the open project
    // stays.
    QVERIFY(s.window.statusBar()->currentMessage().contains(second));
    QCOMPARE(s.window.ProjectFileName(), ToCp1251(first));
    emit recent->aboutToShow();
    for (QAction* item : recent->actions())
        QVERIFY(item->data().toString() != second);
    QVERIFY(closer.seen.empty());
}

// A dropped workbook fills the workbook field, and a dropped project is opened in place of the
// current one.
void Frm_PropertiesTest::DropOpensAProjectOrFillsTheWorkbook()
{
    ModalCloser closer;
    QTemporaryDir temp;
    const QString project = SavedProject(temp, "dropped.ini", 6);
    // No such file is made: the drop takes over the name alone.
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

// Each chooser must remember its own folder from one window to the next.
void Frm_PropertiesTest::ChoosersStartWhereTheyWereLastUsed()
{
    QTemporaryDir temp;
    // SavedProject writes into "projects", so the folder is made before the call.
    QDir(temp.path()).mkpath(QStringLiteral("books"));
    QDir(temp.path()).mkpath(QStringLiteral("projects"));
    const QString book = QDir::toNativeSeparators(temp.filePath(QStringLiteral("books/b.xlsx")));
    const QString project = SavedProject(temp, "projects/p.ini", 3);
    {
        // The scope destroys the first window before the second is made, so the folders have to
        // survive outside the window.
        Shown s;
        s.dialogs.answers = { project, book };
        s.Trigger("MItem_FileOpen");
        s.Get<QToolButton>("BtnExcelFileOpen")->click();
    }
    Shown again; // a later start of the program
    // Nothing is queued here, so both choosers are cancelled; where they started is recorded all
    // the same.
    again.Trigger("MItem_FileOpen");
    again.Get<QToolButton>("BtnExcelFileOpen")->click();
    // The first record is the project chooser and the second the workbook chooser; one shared
    // folder would fail one of the two checks.
    QCOMPARE(again.dialogs.seen[0].directory, QDir(temp.filePath("projects")).absolutePath());
    QCOMPARE(again.dialogs.seen[1].directory, QDir(temp.filePath("books")).absolutePath());
}
