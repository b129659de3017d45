/*
 * Runs the project commands of the main window against a ProjectView that shows the controls and
 * asks the user. Opening goes from the file to m_params to the view; saving validates the view's
 * controls and then writes m_params. After a new project, a load or a successful save the controls
 * are read back into m_savedControls, and a later difference from them counts as an unsaved edit.
 * The new and open commands ask about such edits before they change anything.
 */
#include "project/ProjectCommands.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/Cp1251.h"
#include "project/PatchedIniFiles.h"
#include "project/ProjectFile.h"
#include "project/SettingsCatalogue.h"
#include "project/Validation.h"

namespace quillmere {
namespace {

// Shared by ShowStartState and EnableProjectMenu, so an item added here is disabled at the start
// and enabled once there is a project.
constexpr std::string_view kProjectMenuItems[]
    = { "MItem_FileSave", "MItem_FileSaveAs", "MItem_FileRun", "MItem_View" };

std::string ProjectStatus(std::string_view fileName)
{
    return Utf8ToCp1251("Проект: ") + std::string(fileName);
}

bool IsFile(std::string_view fileName)
{
    // The error_code form turns a failed lookup into false instead of an exception, and Save then
    // asks for a name.
    std::error_code error;
    return !fileName.empty() && std::filesystem::is_regular_file(Cp1251ToUtf8(fileName), error);
}

// The save dialog's rule, kept here as well so that no view can leave a name without one.
std::string WithDefaultSuffix(std::string fileName)
{
    // The dot is searched only after the last slash: in "/a.b/list" baseStart is 5, no dot follows
    // and the suffix is added, while "/a/list.txt" stays as it is.
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    if (fileName.find('.', baseStart) == std::string::npos)
        fileName += "." + std::string(kProjectFileSuffix);
    return fileName;
}

} // namespace

std::string MainWindowCaption() { return Utf8ToCp1251("Разбиение и конвертация прайс листа"); }

ProjectCommands::ProjectCommands(ProjectView& view)
    : m_view(view)
{ }

void ProjectCommands::ShowStartState()
{
    m_view.SetStatusText(Utf8ToCp1251("Проект : Пусто"));
    m_view.SetSettingsPanelVisible(false);
    for (const std::string_view item : kProjectMenuItems)
        m_view.SetMenuItemEnabled(item, false);
}

void ProjectCommands::MItem_FileNewPrgClick()
{
    if (!ConfirmLosingEdits())
        return;
    // The reset comes before showing and the snapshot last, so the defaults on screen do not count
    // as edits.
    SetDefaultValues();
    ShowValues();
    m_view.SetSettingsPanelVisible(true);
    m_view.FocusControl("E_ExcellFileName");
    EnableProjectMenu();
    m_hasProject = true;
    RememberShownControls();
}

void ProjectCommands::MItem_FileOpenClick()
{
    if (!ConfirmLosingEdits())
        return;
    const std::optional<std::string> chosen = m_view.ChooseFileToOpen(kIniFilesFilter);
    if (!chosen || chosen->empty())
        return;
    OpenProjectFile(*chosen);
}

bool ProjectCommands::OpenProjectFile(const std::string& fileName)
{
    // Loaded into a copy first: a file that is no project must not cost the one that is open.
    RunParameters loaded = m_params;
    const ErrorCode result = LoadProjectFile(fileName, loaded);
    if (IsFailure(result)) {
        ShowError(ErrorMessageFor(result));
        return false;
    }
    m_params = std::move(loaded);
    m_projectFileName = fileName;
    m_view.SetStatusText(ProjectStatus(m_projectFileName));
    ShowValues();
    EnableProjectMenu();
    if (!m_view.SettingsPanelVisible()) {
        m_view.SetSettingsPanelVisible(true);
        m_view.FocusControl("E_ExcellFileName");
    }
    m_hasProject = true;
    RememberShownControls();
    return true;
}

void ProjectCommands::MItem_FileSaveClick() { Save(); }

void ProjectCommands::MItem_FileSaveAsClick()
{
    m_projectFileName.clear();
    Save();
}

bool ProjectCommands::Save()
{
    const ErrorCode validated = ValidateParameters();
    if (IsFailure(validated)) {
        ShowError(ValidationMessage(validated));
        return false;
    }
    // Asks for a name when there is none yet or when no regular file stands at the old one any
    // more.
    if (!IsFile(m_projectFileName)) {
        const std::optional<std::string> chosen = m_view.ChooseFileToSave(kProjectFileSuffix);
        if (!chosen || chosen->empty())
            return false;
        m_projectFileName = WithDefaultSuffix(*chosen);
    }
    m_view.SetStatusText(ProjectStatus(m_projectFileName));
    try {
        WriteProjectFile(m_projectFileName, m_params);
    } catch (const IniWriteError& error) {
        ShowError(error.what());
        return false;
    } catch (const std::exception&) {
        // Other exceptions are reported by file name alone, without their own text. This handler
        // has to follow the one for IniWriteError, which also derives from std::exception and
        // would otherwise lose its reason.
        ShowError(IniWriteError(m_projectFileName).what());
        return false;
    }
    // Reached only after a write that did not throw, so after a failed one the edits still count
    // as unsaved.
    RememberShownControls();
    return true;
}

bool ProjectCommands::HasUnsavedEdits() const
{
    return m_hasProject && m_view.ReadControls() != m_savedControls;
}

bool ProjectCommands::ConfirmLosingEdits()
{
    if (!HasUnsavedEdits())
        return true;
    const std::size_t slash = m_projectFileName.find_last_of('/');
    const std::string name = m_projectFileName.empty()
        ? Utf8ToCp1251("Новый проект")
        : m_projectFileName.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string question
        = Utf8ToCp1251("Сохранить изменения в проекте \"") + name + Utf8ToCp1251("\"?");
    switch (m_view.AskSaveChanges(question, MainWindowCaption())) {
    case SaveAnswer::Save:
        // A save that fails validation, is cancelled in the dialog or cannot be written returns
        // false, and the calling command then stops.
        return Save();
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Cancel:
        break;
    }
    return false;
}

// Reads back from the view instead of keeping what was sent to it, so a value that the widgets
// change on the way is not taken for an edit.
void ProjectCommands::RememberShownControls() { m_savedControls = m_view.ReadControls(); }

ErrorCode ProjectCommands::ValidateParameters()
{
    // The quillmere:: is needed because the member of the same name hides the free function.
    const ValidationOutcome outcome
        = quillmere::ValidateParameters(m_view.ReadControls(), m_params, m_projectFileName);
    if (!outcome.page.empty())
        m_view.ShowPage(outcome.page);
    if (!outcome.focus.empty())
        m_view.FocusControl(outcome.focus);
    // Kept for ValidationMessage, which therefore has to be called after this.
    m_failedField = outcome.field;
    return outcome.result;
}

std::string ProjectCommands::ValidationMessage(ErrorCode code) const
{
    std::string message = ErrorMessageFor(code);
    const std::string caption = m_failedField.empty() ? "" : m_view.ControlCaption(m_failedField);
    if (!caption.empty())
        message += Utf8ToCp1251("\nПоле: ") + caption;
    // Shows the path as WorkbookPath works it out from the project's file name, not just the name
    // as typed; with no name there is no path to show.
    if (code == ErrorCode::WorkbookNotFound && !m_params.ExcellFileName.empty())
        message += Utf8ToCp1251("\nПуть: ") + WorkbookPath();
    return message;
}

void ProjectCommands::SetDefaultValues()
{
    quillmere::SetDefaultValues(m_params);
    // With an empty name IsFile is false, so the first Save of a new project opens the dialog.
    m_projectFileName.clear();
}

void ProjectCommands::ShowValues()
{
    ControlsModel controls;
    quillmere::ShowValues(m_params, controls);
    m_view.ShowControls(controls);
}

std::string ProjectCommands::WorkbookPath() const
{
    return ProjectRelativePath(m_params.ExcellFileName, m_projectFileName);
}

std::string ProjectCommands::OutputFolder() const
{
    return ProjectRelativePath(m_params.OutHtmlDir, m_projectFileName);
}

void ProjectCommands::EnableProjectMenu()
{
    for (const std::string_view item : kProjectMenuItems)
        m_view.SetMenuItemEnabled(item, true);
}

void ProjectCommands::ShowError(std::string_view text)
{
    m_view.ShowMessage(text, MainWindowCaption(), MessageIcon::Error);
}

} // namespace quillmere
