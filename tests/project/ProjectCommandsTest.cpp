/*
 * Drives the project menu commands (New, Open, Save, Save As) through a fake view and checks what
 * the user would see and what lands on disk. A test queues the answers for the file dialogs and
 * the save question, calls a command, then reads the view's fields, messages, status and focus.
 * Project files are real ones in a temporary folder, often loaded again to prove what was saved.
 * The commands keep the current file name and parameters between calls, so the order of calls
 * within a test matters.
 */
#include "project/ProjectCommands.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "tests/support/FakeProjectView.h"
#include "tests/support/TestSupport.h"

namespace quillmere {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh folder, view and command object, already in the start state. The
// commands work on m_view by reference, so a test prepares the view and inspects it directly.
class ProjectCommandsTest : public ::testing::Test {
protected:
    ProjectCommandsTest()
    {
        // The workbook's contents do not matter here; saving checks that the named file exists,
        // and one byte is enough for that.
        std::ofstream(m_dir.path() / "book.xlsx") << "x";
        m_commands.ShowStartState();
    }
    std::string PathIn(std::string_view name) const { return (m_dir.path() / name).string(); }
    // A saved project whose workbook exists.
    std::string SavedProject(std::string_view name)
    {
        RunParameters params;
        SetDefaultValues(params);
        params.ExcellFileName = PathIn("book.xlsx");
        // Differs from the default of 2, so a 4 in the window proves that the file was loaded.
        params.FirstRow = 4;
        WriteProjectFile(PathIn(name), params);
        return PathIn(name);
    }
    // The status bar text expected while a project file is open, with its full path.
    static std::string Status(std::string_view fileName)
    {
        return W("Проект: ") + std::string(fileName);
    }

    TempDir m_dir;
    FakeProjectView m_view;
    // Must stay declared after m_view: members are built in this order, and the commands take the
    // view when they are built.
    ProjectCommands m_commands { m_view };
};

TEST_F(ProjectCommandsTest, StartsWithoutProject)
{
    EXPECT_EQ(m_view.status, W("Проект : Пусто"));
    EXPECT_FALSE(m_view.panelVisible);
    EXPECT_TRUE(m_view.AllProjectItems(false));
    EXPECT_EQ(m_commands.ProjectFileName(), "");
}

TEST_F(ProjectCommandsTest, NewShowsDefaultsAndEnablesProject)
{
    // A leftover value that New has to replace with the default.
    m_view.controls.SetText("E_FirstRow", "99");
    m_commands.MItem_FileNewPrgClick();
    EXPECT_EQ(m_view.controls.Text("E_FirstRow"), "2");
    EXPECT_EQ(m_view.controls.Text("E_OutDirName"), "/tmp");
    EXPECT_TRUE(m_view.panelVisible);
    EXPECT_EQ(m_view.focus, "E_ExcellFileName");
    EXPECT_TRUE(m_view.AllProjectItems(true));
    EXPECT_EQ(m_view.status, W("Проект : Пусто")); // New leaves the status bar alone
    EXPECT_TRUE(m_view.messages.empty());
}

TEST_F(ProjectCommandsTest, OpenCancelledChangesNothing)
{
    // A dialog that is cancelled and one that returns an empty name must have the same effect,
    // which is none.
    for (const std::optional<std::string>& answer :
        { std::optional<std::string>(), std::optional<std::string>("") }) {
        SCOPED_TRACE(answer ? "empty name" : "cancelled");
        m_view.openAnswers = { answer };
        m_commands.MItem_FileOpenClick();
        EXPECT_EQ(m_view.openFilters.back(), kIniFilesFilter);
        EXPECT_EQ(m_view.status, W("Проект : Пусто"));
        EXPECT_FALSE(m_view.panelVisible);
        EXPECT_TRUE(m_view.AllProjectItems(false));
        EXPECT_EQ(m_view.showCount, 0);
        EXPECT_EQ(m_commands.ProjectFileName(), "");
    }
}

TEST_F(ProjectCommandsTest, OpenLoadsAndShowsProject)
{
    const std::string file = SavedProject("shop.ini");
    m_view.openAnswers = { file };
    m_commands.MItem_FileOpenClick();
    EXPECT_EQ(m_commands.ProjectFileName(), file);
    EXPECT_EQ(m_view.status, Status(file));
    EXPECT_EQ(m_view.controls.Text("E_FirstRow"), "4");
    EXPECT_EQ(m_commands.Parameters().FirstRow, 4);
    EXPECT_TRUE(m_view.panelVisible);
    EXPECT_EQ(m_view.focus, "E_ExcellFileName");
    EXPECT_TRUE(m_view.AllProjectItems(true));
    EXPECT_TRUE(m_view.messages.empty());

    // A second Open while the panel is shown leaves the focus where the user put it.
    m_view.focus = "E_MaxHtmlRow";
    m_view.openAnswers = { file };
    m_commands.MItem_FileOpenClick();
    EXPECT_EQ(m_view.focus, "E_MaxHtmlRow");
}

TEST_F(ProjectCommandsTest, OpenFailureKeepsTheOpenProject)
{
    // The length is given because the bytes contain zeros, at which a plain literal would be cut
    // short.
    std::ofstream(m_dir.path() / "book.xls", std::ios::binary)
        << std::string("\xD0\xCF\x11\xE0\0\0", 6);
    const struct {
        std::string file;
        ErrorCode code;
    } cases[] = {
        { PathIn("typed-but-missing.ini"), ErrorCode::IniFileNotFound },
        { PathIn("book.xls"), ErrorCode::BadIniFormat }, // a workbook picked as project
    };
    const std::string first = SavedProject("first.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        m_view.messages.clear();
        // The answers are used in order: the first Open in a round loads a good project, the
        // second gets the bad file.
        m_view.openAnswers = { first, c.file };
        m_commands.MItem_FileOpenClick();
        m_view.controls.SetText("E_InfCol", "3"); // an edit not saved yet
        // Answers the question that the second Open asks because of the unsaved edit.
        m_view.saveAnswersToQuestions = { SaveAnswer::Discard };
        m_commands.MItem_FileOpenClick();
        ASSERT_EQ(m_view.messages.size(), 1u);
        EXPECT_EQ(m_view.messages[0].text, ErrorMessageFor(c.code));
        EXPECT_EQ(m_view.messages[0].title, W("Разбиение и конвертация прайс листа"));
        EXPECT_EQ(m_view.messages[0].icon, MessageIcon::Error);
        // The file is checked before anything is replaced, so the name, status and parameters
        // still belong to the first project. Even the edit the user agreed to discard is still
        // there, since no new project took its place.
        EXPECT_EQ(m_commands.ProjectFileName(), first);
        EXPECT_EQ(m_view.status, Status(first));
        EXPECT_EQ(m_view.controls.Text("E_FirstRow"), "4");
        EXPECT_EQ(m_view.controls.Text("E_InfCol"), "3");
        EXPECT_EQ(m_commands.Parameters().FirstRow, 4);
        EXPECT_TRUE(m_view.panelVisible);
        EXPECT_TRUE(m_view.AllProjectItems(true));
        // The failed open left the edit unsaved, so the first Open of the next round asks again
        // and needs this answer.
        m_view.saveAnswersToQuestions = { SaveAnswer::Discard };
    }

    // Without a project before, a failed open leaves the window without one.
    ProjectCommands fresh(m_view);
    // The new command object shares the used view, so the panel is hidden by hand to resemble a
    // window without a project.
    m_view.panelVisible = false;
    m_view.openAnswers = { PathIn("book.xls") };
    fresh.MItem_FileOpenClick();
    EXPECT_FALSE(m_view.panelVisible);
    EXPECT_EQ(fresh.ProjectFileName(), "");
}

TEST_F(ProjectCommandsTest, AsksBeforeEditsAreLost)
{
    const std::string file = SavedProject("shop.ini");
    m_view.openAnswers = { file };
    m_commands.MItem_FileOpenClick();
    EXPECT_FALSE(m_commands.HasUnsavedEdits());
    EXPECT_TRUE(m_commands.ConfirmLosingEdits()); // nothing to lose: no question
    EXPECT_TRUE(m_view.questions.empty());

    m_view.controls.SetText("E_FirstRow", "9");
    EXPECT_TRUE(m_commands.HasUnsavedEdits());
    // Cancel stops the command; the edit stays.
    m_commands.MItem_FileNewPrgClick();
    // No answer was queued, which the fake view treats as Cancel.
    ASSERT_EQ(m_view.questions.size(), 1u);
    // The question shows the file name without its folder.
    EXPECT_EQ(m_view.questions[0], W("Сохранить изменения в проекте \"shop.ini\"?"));
    EXPECT_EQ(m_view.controls.Text("E_FirstRow"), "9");
    EXPECT_EQ(m_commands.ProjectFileName(), file);

    // Save writes the edit, then the command goes on.
    m_view.saveAnswersToQuestions = { SaveAnswer::Save };
    m_commands.MItem_FileNewPrgClick();
    RunParameters saved;
    // Loading the file again shows that the edit reached the disk before New put the default back
    // in the window.
    ASSERT_EQ(LoadProjectFile(file, saved), ErrorCode::Success);
    EXPECT_EQ(saved.FirstRow, 9);
    EXPECT_EQ(m_view.controls.Text("E_FirstRow"), "2");
    // The defaults that New shows count as the unedited state, so they raise no question.
    EXPECT_FALSE(m_commands.HasUnsavedEdits());

    // A save that fails validation stops the command as well.
    m_view.controls.SetText("E_InfCol", "");
    m_view.saveAnswersToQuestions = { SaveAnswer::Save };
    // ConfirmLosingEdits does not use this answer; it waits for the Open below.
    m_view.openAnswers = { file };
    EXPECT_FALSE(m_commands.ConfirmLosingEdits());
    // After New the project has no file name, so the question uses a general name for it.
    EXPECT_EQ(m_view.questions.back(), W("Сохранить изменения в проекте \"Новый проект\"?"));
    EXPECT_EQ(m_view.messages.back().text,
        ErrorMessageFor(ErrorCode::FieldsIncomplete) + W("\nПоле: № столбца заголовка"));

    // Discard drops the edits.
    m_view.saveAnswersToQuestions = { SaveAnswer::Discard };
    m_commands.MItem_FileOpenClick();
    // The 9 comes from the earlier save, while the emptied column field returns to the stored 1.
    EXPECT_EQ(m_view.controls.Text("E_FirstRow"), "9");
    EXPECT_EQ(m_view.controls.Text("E_InfCol"), "1");
    EXPECT_FALSE(m_commands.HasUnsavedEdits());
}

TEST_F(ProjectCommandsTest, ValidationMessageNamesTheField)
{
    m_view.openAnswers = { SavedProject("shop.ini") };
    m_commands.MItem_FileOpenClick();
    // Text that is not a number is reported like an empty field, with the field's caption on a
    // second line.
    m_view.controls.SetText("E_InfCol", "x");
    m_commands.MItem_FileSaveClick();
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].text,
        ErrorMessageFor(ErrorCode::FieldsIncomplete) + W("\nПоле: № столбца заголовка"));
}

TEST_F(ProjectCommandsTest, SaveOfNewProjectStopsAtValidation)
{
    m_commands.MItem_FileNewPrgClick();
    // Starts on another page, so that the later check proves the command moved to the page holding
    // the faulty field.
    m_view.page = "TS_HtmlProperties";
    m_commands.MItem_FileSaveClick();
    ASSERT_EQ(m_view.messages.size(), 1u);
    // The defaults name no existing workbook. Validation runs before the file dialog, so the user
    // is not asked for a name that could not be used.
    EXPECT_EQ(m_view.messages[0].text, ErrorMessageFor(ErrorCode::WorkbookNotFound));
    EXPECT_EQ(m_view.messages[0].icon, MessageIcon::Error);
    EXPECT_TRUE(m_view.saveSuffixes.empty()); // no dialog
    EXPECT_EQ(m_view.page, "TS_PrjProperties");
    EXPECT_EQ(m_view.focus, "E_ExcellFileName");
    EXPECT_EQ(m_view.status, W("Проект : Пусто"));
    EXPECT_EQ(m_commands.ProjectFileName(), "");
}

TEST_F(ProjectCommandsTest, SaveAfterOpenWritesWithoutDialog)
{
    const std::string file = SavedProject("shop.ini");
    m_view.openAnswers = { file };
    m_commands.MItem_FileOpenClick();
    m_view.controls.SetText("E_FirstRow", "9");
    // Remembered because the status text is the same before and after; only the count shows that
    // Save set it again.
    const int statusSets = m_view.statusSets;
    m_commands.MItem_FileSaveClick();
    EXPECT_TRUE(m_view.saveSuffixes.empty());
    EXPECT_EQ(m_view.statusSets, statusSets + 1);
    EXPECT_EQ(m_view.status, Status(file));
    RunParameters saved;
    ASSERT_EQ(LoadProjectFile(file, saved), ErrorCode::Success);
    EXPECT_EQ(saved.FirstRow, 9);

    // Removed outside the program: the next Save asks for a name.
    fs::remove(file);
    m_view.saveAnswers = { PathIn("again.ini") };
    m_commands.MItem_FileSaveClick();
    // One request in all: the first Save knew its file and asked nothing.
    EXPECT_EQ(m_view.saveSuffixes, std::vector<std::string> { "ini" });
    EXPECT_EQ(m_commands.ProjectFileName(), PathIn("again.ini"));
    EXPECT_TRUE(fs::exists(PathIn("again.ini")));
}

TEST_F(ProjectCommandsTest, SaveAsCancelledWritesNothingAndForgetsName)
{
    const std::string file = SavedProject("shop.ini");
    m_view.openAnswers = { file };
    m_commands.MItem_FileOpenClick();
    const std::string before = ReadFileBytes(file);
    m_view.controls.SetText("E_FirstRow", "9");
    m_commands.MItem_FileSaveAsClick(); // cancelled: no answer queued
    EXPECT_EQ(ReadFileBytes(file), before);
    EXPECT_EQ(m_view.status, Status(file));
    // Save As gives up the old name before asking for a new one, and a cancel does not bring it
    // back. The status bar still shows the old file, so the two differ from here on.
    EXPECT_EQ(m_commands.ProjectFileName(), "");
    m_commands.MItem_FileSaveClick();
    // One dialog came from Save As and one from the plain Save, which had no name left to write
    // to. Both were cancelled, so the file is unchanged.
    EXPECT_EQ(m_view.saveSuffixes.size(), 2u);
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST_F(ProjectCommandsTest, SaveAsOntoExistingFileKeepsItsOtherSections)
{
    std::ofstream(m_dir.path() / "other.ini") << "[Other]\nkey=value\n";
    m_view.openAnswers = { SavedProject("shop.ini") };
    m_commands.MItem_FileOpenClick();
    m_view.saveAnswers = { PathIn("other.ini") };
    m_commands.MItem_FileSaveAsClick();
    EXPECT_TRUE(m_view.messages.empty());
    const std::string text = ReadFileBytes(PathIn("other.ini"));
    // A search that may start only at position 0 tests the beginning of the text: the foreign
    // section stays first, and the project's sections follow it.
    EXPECT_EQ(text.rfind("[Other]\r\nkey=value\r\n[ExcelValues]\r\n", 0), 0u);
    EXPECT_EQ(m_view.status, Status(PathIn("other.ini")));
}

TEST_F(ProjectCommandsTest, AddsSuffixToNameWithoutOne)
{
    // The folder has to exist, as the third case saves into it.
    fs::create_directory(m_dir.path() / "v1.d");
    const std::pair<const char*, const char*> cases[] = {
        { "project", "project.ini" }, { "project.txt", "project.txt" },
        { "v1.d/project", "v1.d/project.ini" }, // a dot in a folder name is no suffix
    };
    m_view.openAnswers = { SavedProject("shop.ini") };
    m_commands.MItem_FileOpenClick();
    for (const auto& [typed, saved] : cases) {
        SCOPED_TRACE(typed);
        // The typed name goes in without a suffix where the case has none; the name kept by the
        // commands must be the completed one, or the next Save would look for the wrong file.
        m_view.saveAnswers = { PathIn(typed) };
        m_commands.MItem_FileSaveAsClick();
        EXPECT_EQ(m_commands.ProjectFileName(), PathIn(saved));
        EXPECT_TRUE(fs::is_regular_file(PathIn(saved)));
    }
}

TEST_F(ProjectCommandsTest, NewAfterOpenForgetsFileButNotStatus)
{
    const std::string file = SavedProject("shop.ini");
    m_view.openAnswers = { file };
    m_commands.MItem_FileOpenClick();
    m_commands.MItem_FileNewPrgClick();
    EXPECT_EQ(m_commands.ProjectFileName(), "");
    // New clears the file name but not the status bar, which shows the old project until the next
    // successful Save or Open.
    EXPECT_EQ(m_view.status, Status(file));
    // The defaults have no usable workbook, so without this the Save below would stop at
    // validation and not reach the dialog.
    m_view.controls.SetText("E_ExcellFileName", PathIn("book.xlsx"));
    m_view.saveAnswers = { PathIn("new.ini") };
    m_commands.MItem_FileSaveClick();
    EXPECT_EQ(m_view.saveSuffixes.size(), 1u);
    EXPECT_EQ(m_view.status, Status(PathIn("new.ini")));
}

TEST_F(ProjectCommandsTest, WriteFailureShowsErrorBox)
{
    m_view.openAnswers = { SavedProject("shop.ini") };
    m_commands.MItem_FileOpenClick();
    // Under a regular file nobody, root included, can create a file.
    const std::string bad = PathIn("book.xlsx") + "/project.ini";
    m_view.saveAnswers = { bad };
    m_commands.MItem_FileSaveAsClick();
    ASSERT_EQ(m_view.messages.size(), 1u);
    EXPECT_EQ(m_view.messages[0].text,
        W("Не удалось записать файл ") + bad + W(": часть пути не является папкой"));
    EXPECT_EQ(m_view.messages[0].title, MainWindowCaption());
    EXPECT_EQ(m_view.messages[0].icon, MessageIcon::Error);
    // The chosen name is kept although nothing was written: both the status bar and the commands
    // hold the path that failed.
    EXPECT_EQ(m_view.status, Status(bad));
    EXPECT_EQ(m_commands.ProjectFileName(), bad);
}

} // namespace
} // namespace quillmere
