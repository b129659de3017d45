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

constexpr std::string_view kProjectMenuItems[]
    = { "MItem_FileSave", "MItem_FileSaveAs", "MItem_FileRun", "MItem_View" };

std::string ProjectStatus(std::string_view fileName)
{
    return Utf8ToCp1251("Проект: ") + std::string(fileName);
}

bool IsFile(std::string_view fileName)
{
    std::error_code error;
    return !fileName.empty() && std::filesystem::is_regular_file(Cp1251ToUtf8(fileName), error);
}

// The save dialog's rule, kept here as well so that no view can leave a name without one.
std::string WithDefaultSuffix(std::string fileName)
{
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
    SetDefaultValues();
    ShowValues();
    m_view.SetSettingsPanelVisible(true);
    m_view.FocusControl("E_ExcellFileName");
    EnableProjectMenu();
}

void ProjectCommands::MItem_FileOpenClick()
{
    const std::optional<std::string> chosen = m_view.ChooseFileToOpen(kIniFilesFilter);
    if (!chosen || chosen->empty())
        return;
    m_projectFileName = *chosen;
    m_view.SetStatusText(ProjectStatus(m_projectFileName));
    const ErrorCode loaded = LoadProjectFile(m_projectFileName, m_params);
    if (IsFailure(loaded)) {
        ShowError(ErrorMessageFor(loaded));
        SetDefaultValues();
    }
    ShowValues();
    EnableProjectMenu();
    if (!m_view.SettingsPanelVisible()) {
        m_view.SetSettingsPanelVisible(true);
        m_view.FocusControl("E_ExcellFileName");
    }
}

void ProjectCommands::MItem_FileSaveClick()
{
    const ErrorCode validated = ValidateParameters();
    if (IsFailure(validated)) {
        ShowError(ErrorMessageFor(validated));
        return;
    }
    if (!IsFile(m_projectFileName)) {
        const std::optional<std::string> chosen = m_view.ChooseFileToSave(kProjectFileSuffix);
        if (!chosen || chosen->empty())
            return;
        m_projectFileName = WithDefaultSuffix(*chosen);
    }
    m_view.SetStatusText(ProjectStatus(m_projectFileName));
    try {
        WriteProjectFile(m_projectFileName, m_params);
    } catch (const IniWriteError& error) {
        ShowError(error.what());
    } catch (const std::exception&) {
        ShowError(IniWriteError(m_projectFileName).what());
    }
}

void ProjectCommands::MItem_FileSaveAsClick()
{
    m_projectFileName.clear();
    MItem_FileSaveClick();
}

ErrorCode ProjectCommands::ValidateParameters()
{
    const ValidationOutcome outcome
        = quillmere::ValidateParameters(m_view.ReadControls(), m_params);
    if (!outcome.page.empty())
        m_view.ShowPage(outcome.page);
    if (!outcome.focus.empty())
        m_view.FocusControl(outcome.focus);
    return outcome.result;
}

void ProjectCommands::SetDefaultValues()
{
    quillmere::SetDefaultValues(m_params);
    m_projectFileName.clear();
}

void ProjectCommands::ShowValues()
{
    ControlsModel controls;
    quillmere::ShowValues(m_params, controls);
    m_view.ShowControls(controls);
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
