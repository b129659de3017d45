#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "project/ProjectCommands.h"
#include "ui/DialogRunner.h"
#include "ui/Frm_Wate.h"
#include "ui/UrlOpener.h"
#include "ui/UserSettings.h"

class QFileDialog;
class QLabel;

namespace Ui {
class TProperties_frm;
}

namespace quillmere {

struct SettingEntry;
class FrameSettler;
class TPreview_Frm;
class TBrowseFolderDlg;

// The main window: the menu, the status bar and the four pages of settings controls. It is the
// view of the project commands and the place the progress window validates and runs through.
class TProperties_frm final : public QMainWindow, public ProjectView, public ConversionSteps {
    Q_OBJECT

public:
    explicit TProperties_frm(QWidget* parent = nullptr);
    ~TProperties_frm() override;

    // Puts `runner` in place of the modal file dialogs and folder chooser; it must outlive the
    // window or be replaced first.
    void SetDialogRunner(DialogRunner& runner);

    // Full path of the current project file, Windows-1251; "" while the project has none.
    const std::string& ProjectFileName() const { return m_commands.ProjectFileName(); }
    const RunParameters& Parameters() const { return m_commands.Parameters(); }

    std::optional<std::string> ChooseFileToOpen(int filterIndex) override;
    std::optional<std::string> ChooseFileToSave(std::string_view defaultSuffix) override;
    void ShowMessage(std::string_view text, std::string_view title, MessageIcon icon) override;
    SaveAnswer AskSaveChanges(std::string_view question, std::string_view title) override;
    void SetStatusText(std::string_view text) override;
    bool SettingsPanelVisible() const override;
    void SetSettingsPanelVisible(bool visible) override;
    void SetMenuItemEnabled(std::string_view item, bool enabled) override;
    void ShowPage(std::string_view page) override;
    void FocusControl(std::string_view control) override;
    std::string ControlCaption(std::string_view control) const override;
    ControlsModel ReadControls() const override;
    void ShowControls(const ControlsModel& controls) override;

    ErrorCode ValidateParameters() override;
    std::string ValidationMessage(ErrorCode code) override;
    QString OutputFolder() override;
    ErrorCode RunConversion(const RunObserver& observer) override;
    void RunDone(const RunReport& report, RunFollowUp followUp) override;
    std::string RepairsSummary() const override { return m_repairs; }

    // Puts `opener` in place of the desktop's for folders and pages; it must outlive the window.
    void SetUrlOpener(UrlOpener& opener) { m_opener = &opener; }
    // What the last run of this window wrote; empty before the first.
    const RunReport& LastRun() const { return m_lastRun; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct SettingControl {
        const SettingEntry* entry;
        QWidget* widget;
    };

    void FormShow();
    void FormClose();
    void PrgFileFull_PCChange();
    void MItem_FileNewPrgClick();
    void MItem_FileOpenClick();
    void MItem_FileSaveClick();
    void MItem_FileSaveAsClick();
    void MItem_FileRunFullClick();
    void MItem_FileExitClick();
    void MItem_ViewMainClick();
    void MItem_ViewFullClick();
    void MItem_ViewPreviewClick();
    void MItem_AboutClick();
    // A recent project, or one dropped on the window: asks about unsaved edits, then opens it.
    void OpenProjectFrom(const QString& file);
    void RememberProject();
    void FillWorkbookName(const QString& file);
    void CB_WithoutHtmlClick();
    void BtnExcelFileOpenClick();
    void BtnOpenOutDirClick();

    void BindSettingControls();
    void CreateDialogs();
    void ConnectHandlers();
    void FitToWindowWidth();
    // Page changes made by the program rather than the user leave the height alone.
    void SetActivePage(QWidget* page);
    void SetTabShown(QWidget* page, bool shown);
    void ShowHtmlTabs();
    void ShowCommonTab();

    std::unique_ptr<Ui::TProperties_frm> m_ui;
    ModalDialogRunner m_modalRunner;
    DialogRunner* m_runner = &m_modalRunner;
    QFileDialog* OpenExcellFile; // the workbook chooser
    QFileDialog* OpenProjectFile;
    QFileDialog* SaveFile;
    TBrowseFolderDlg* BrowseFolder;
    QLabel* m_statusPanel;
    FrameSettler* m_frame;
    std::vector<SettingControl> m_settingControls;
    ProjectCommands m_commands { *this };
    DesktopUrlOpener m_desktopOpener;
    UrlOpener* m_opener = &m_desktopOpener;
    RunParameters m_runParams; // what the worker converts with, fixed at its start
    RunReport m_lastRun;
    std::string m_repairs; // of the last run's workbook, UTF-8, written by the worker
    UserSettings m_userSettings;
    QPointer<TPreview_Frm> m_preview;
    bool m_programPageChange = false;
    bool m_shown = false;
};

} // namespace quillmere
