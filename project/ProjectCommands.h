#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/RunParameters.h"
#include "engine/Tools.h"
#include "project/ControlsModel.h"

namespace quillmere {

enum class MessageIcon {
    Error,
    Information,
};

// The user's answer to the question whether to save edits before they would be lost.
enum class SaveAnswer {
    Save,
    Discard,
    Cancel,
};

// The filters of the open dialog OpenExcellFile, counted from 1: "Excell files" and "Ini files".
inline constexpr int kExcellFilesFilter = 1;
inline constexpr int kIniFilesFilter = 2;
// The suffix that the save dialog SaveFile adds to a name typed without one.
inline constexpr std::string_view kProjectFileSuffix = "ini";

// What the project commands need of the main window. Every text is Windows-1251, file names
// included; the window converts at its edge. Dialogs and message boxes are modal.
class ProjectView {
public:
    virtual ~ProjectView() = default;

    // Shows OpenExcellFile with the filter `filterIndex` selected (kIniFilesFilter, ...). The
    // chosen file's full path; nullopt when cancelled. The file need not exist.
    virtual std::optional<std::string> ChooseFileToOpen(int filterIndex) = 0;
    // Shows SaveFile, whose first filter is the project files; `defaultSuffix` is added to a
    // name typed without one. Asks nothing about an existing file. nullopt when cancelled.
    virtual std::optional<std::string> ChooseFileToSave(std::string_view defaultSuffix) = 0;
    // A message box with one OK button.
    virtual void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) = 0;
    // A question box with the buttons "Сохранить", "Не сохранять" and "Отмена"; closing it
    // without a button is Cancel.
    virtual SaveAnswer AskSaveChanges(std::string_view question, std::string_view title) = 0;
    // The text of the status bar's only panel.
    virtual void SetStatusText(std::string_view text) = 0;
    // PrgFileFull_Pnl, the panel that holds every settings page.
    virtual bool SettingsPanelVisible() const = 0;
    virtual void SetSettingsPanelVisible(bool visible) = 0;
    // A menu item by its name: "MItem_FileSave", "MItem_FileSaveAs", "MItem_FileRun", "MItem_View".
    virtual void SetMenuItemEnabled(std::string_view item, bool enabled) = 0;
    // Makes a tab page the active one ("TS_CommonParameters"), even while its tab is hidden.
    virtual void ShowPage(std::string_view page) = 0;
    // Gives the keyboard focus to a control ("E_ExcellFileName").
    virtual void FocusControl(std::string_view control) = 0;
    // What the user knows a control by: its label's caption, or its group's, without the
    // trailing blanks and colon; "" when it has neither.
    virtual std::string ControlCaption(std::string_view control) const = 0;
    // What the settings controls hold now.
    virtual ControlsModel ReadControls() const = 0;
    // Replaces the whole text of each edit field and the tick of each check box that `controls`
    // names; the others keep what they hold.
    virtual void ShowControls(const ControlsModel& controls) = 0;
};

// The caption of the main window, which is also the title of the commands' message boxes.
std::string MainWindowCaption();

// The project commands of the "Файл" menu over a view. Owns the current settings and the name of
// the current project file. Every handler lets nothing escape: failures end in a message box.
class ProjectCommands {
public:
    explicit ProjectCommands(ProjectView& view);

    // Puts the view into its start state: status bar "Проект : Пусто", settings panel hidden,
    // the four project menu items disabled.
    void ShowStartState();

    // New and Open ask first whether to save edits that would be lost, and stop on Cancel.
    void MItem_FileNewPrgClick();
    void MItem_FileOpenClick();
    void MItem_FileSaveClick();
    void MItem_FileSaveAsClick();
    // Opens `fileName` as Open does once a file is chosen; a file that is no project leaves the
    // current project, its file name, its controls and the status bar as they were. True when
    // the file was loaded.
    bool OpenProjectFile(const std::string& fileName);

    // True when the controls differ from what was last loaded, saved or made new.
    bool HasUnsavedEdits() const;
    // Asks whether to save unsaved edits and saves on that answer. False when the user cancels
    // or the save does not happen: whatever would lose the edits must not go on.
    bool ConfirmLosingEdits();

    // Copies the view's controls into the settings; on a failure brings the page to the front
    // and focuses the control that the outcome names. Shows no message.
    ErrorCode ValidateParameters();
    // The message for a validation result: the code's own text and, below it, the field that
    // failed as the user knows it. Windows-1251.
    std::string ValidationMessage(ErrorCode code) const;
    // The workbook and the output folder of the settings, relative ones taken from the project
    // file's folder (ProjectRelativePath); Windows-1251.
    std::string WorkbookPath() const;
    std::string OutputFolder() const;

    // The defaults of a new project; empties ProjectFileName. The view is not touched.
    void SetDefaultValues();
    // Puts the settings into the view's controls.
    void ShowValues();

    RunParameters& Parameters() { return m_params; }
    const RunParameters& Parameters() const { return m_params; }
    // Full path of the current project file, Windows-1251; "" while the project has none.
    const std::string& ProjectFileName() const { return m_projectFileName; }

private:
    void EnableProjectMenu();
    void ShowError(std::string_view text);
    bool Save();
    void RememberShownControls();

    ProjectView& m_view;
    RunParameters m_params;
    std::string m_projectFileName;
    bool m_hasProject = false;
    ControlsModel m_savedControls; // what the controls held when last loaded or saved
    std::string m_failedField;     // the control of the last failed validation, by name
};

} // namespace quillmere
