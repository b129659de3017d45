#include "ui/Frm_Properties.h"

#include <cassert>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStatusBar>

#include "engine/RunConversion.h"
#include "project/SettingsCatalogue.h"
#include "ui/Application.h"
#include "ui/BrowseFolderDlg.h"
#include "ui/FrameSettler.h"
#include "ui/FrmAbout.h"
#include "ui/FrmPreview.h"
#include "ui/MemoEdit.h"
#include "ui/QtText.h"
#include "ui/WindowFit.h"
#include "ui_Frm_Properties.h"
#include "workbook/WorkbookFile.h"

namespace quillmere {
namespace {

constexpr int kWindowWidth = 628;
constexpr int kShortHeight = 160;
constexpr int kTallHeight = 575;
// Hints run to six lines; they stay up to a minute instead of a few seconds.
constexpr int kHintDisplayMs = 60000;

// Every workbook kind the readers take is offered.
const QString kWorkbookFilter = QStringLiteral("Файлы Excel (*.xls *.xlsx *.xlsm *.ods)");
const QString kProjectFilter = QStringLiteral("Файлы проектов (*.ini)");
const QString kAllFilesFilter = QStringLiteral("Все файлы (*)");

QFileDialog* NewOpenDialog(QWidget* owner, const char* name, const QString& filter)
{
    auto* dialog = new QFileDialog(owner);
    dialog->setObjectName(QString::fromLatin1(name));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile); // a typed name need not exist
    dialog->setNameFilters({ filter, kAllFilesFilter });
    return dialog;
}

} // namespace

TProperties_frm::TProperties_frm(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::TProperties_frm>())
{
    setObjectName(QStringLiteral("Properties_frm"));
    m_ui->setupUi(this);
    setWindowIcon(ApplicationIcon());
    resize(kWindowWidth, kShortHeight);
    m_frame = new FrameSettler(*this, kWindowWidth);

    FitToWindowWidth();
    m_ui->BtnExcelFileOpen->setIcon(FolderIcon());
    m_ui->BtnOpenOutDir->setIcon(FolderIcon());

    m_statusPanel = new QLabel(m_ui->StatusBar);
    m_statusPanel->setObjectName(QStringLiteral("StatusBar_Panel"));
    m_ui->StatusBar->addWidget(m_statusPanel, 1);

    BindSettingControls();
    CreateDialogs();
    ConnectHandlers();
    m_commands.ShowStartState();
}

TProperties_frm::~TProperties_frm() = default;

// Each setting with a control finds it by the catalogue's name for it.
void TProperties_frm::BindSettingControls()
{
    for (const SettingEntry& entry : SettingsCatalogue()) {
        if (entry.control.empty())
            continue;
        const QString name = FromAscii(entry.control);
        QWidget* widget = nullptr;
        if (entry.kind == SettingKind::Flag) {
            widget = findChild<QCheckBox*>(name);
        } else if (entry.kind == SettingKind::Choice) {
            auto* list = findChild<QComboBox*>(name);
            if (list) // the catalogue's choices, shown as they are written into the pages
                for (const std::string_view choice : ChoicesOf(entry))
                    list->addItem(ToQString(choice));
            widget = list;
        } else {
            widget = findChild<MemoEdit*>(name);
        }
        assert(widget && "every setting's control is laid out in the form");
        m_settingControls.push_back({ &entry, widget });
    }
}

void TProperties_frm::CreateDialogs()
{
    // Workbooks and projects have choosers of their own, so that neither starts on the
    // other's kind of file.
    OpenExcellFile = NewOpenDialog(this, "OpenExcellFile", kWorkbookFilter);
    OpenProjectFile = NewOpenDialog(this, "OpenProjectFile", kProjectFilter);
    // Each chooser starts where it was last used, in this run of the program or an earlier one.
    OpenExcellFile->setDirectory(m_userSettings.LastFolder(ChooserKind::Workbook));
    OpenProjectFile->setDirectory(m_userSettings.LastFolder(ChooserKind::Project));

    SaveFile = new QFileDialog(this);
    SaveFile->setObjectName(QStringLiteral("SaveFile"));
    SaveFile->setAcceptMode(QFileDialog::AcceptSave);
    SaveFile->setFileMode(QFileDialog::AnyFile);
    SaveFile->setOption(QFileDialog::DontConfirmOverwrite, true);
    SaveFile->setNameFilters({ kProjectFilter, kAllFilesFilter });

    BrowseFolder = new TBrowseFolderDlg(this, *m_runner);
    BrowseFolder->setObjectName(QStringLiteral("BrowseFolder"));
}

void TProperties_frm::ConnectHandlers()
{
    // Handlers in menu order, then the page control and the controls on the pages.
    connect(
        m_ui->MItem_FileNewPrg, &QAction::triggered, this, &TProperties_frm::MItem_FileNewPrgClick);
    connect(m_ui->MItem_FileOpen, &QAction::triggered, this, &TProperties_frm::MItem_FileOpenClick);
    connect(m_ui->MItem_FileSave, &QAction::triggered, this, &TProperties_frm::MItem_FileSaveClick);
    connect(
        m_ui->MItem_FileSaveAs, &QAction::triggered, this, &TProperties_frm::MItem_FileSaveAsClick);
    connect(m_ui->MItem_FileRunFull, &QAction::triggered, this,
        &TProperties_frm::MItem_FileRunFullClick);
    connect(m_ui->MItem_FileExit, &QAction::triggered, this, &TProperties_frm::MItem_FileExitClick);
    connect(m_ui->MItem_ViewMain, &QAction::triggered, this, &TProperties_frm::MItem_ViewMainClick);
    connect(m_ui->MItem_ViewFull, &QAction::triggered, this, &TProperties_frm::MItem_ViewFullClick);
    connect(m_ui->MItem_ViewPreview, &QAction::triggered, this,
        &TProperties_frm::MItem_ViewPreviewClick);
    connect(m_ui->MItem_About, &QAction::triggered, this, &TProperties_frm::MItem_AboutClick);
    connect(m_ui->MItem_FileRecent, &QMenu::aboutToShow, this,
        [this] { FillRecentMenu(*m_ui->MItem_FileRecent, m_userSettings.RecentProjects()); });
    connect(m_ui->MItem_FileRecent, &QMenu::triggered, this,
        [this](QAction* item) { OpenProjectFrom(item->data().toString()); });
    // F10 opens the menu bar, as on other desktops' windows.
    connect(new QShortcut(QKeySequence(Qt::Key_F10), this), &QShortcut::activated, this,
        [this] { m_ui->MMenu->setActiveAction(m_ui->MItem_File->menuAction()); });
    setAcceptDrops(true);
    connect(m_ui->PrgFileFull_PC, &QTabWidget::currentChanged, this, [this] {
        if (!m_programPageChange)
            PrgFileFull_PCChange();
    });
    connect(m_ui->CB_WithoutHtml, &QCheckBox::toggled, this, &TProperties_frm::CB_WithoutHtmlClick);
    connect(m_ui->BtnExcelFileOpen, &QToolButton::clicked, this,
        &TProperties_frm::BtnExcelFileOpenClick);
    connect(m_ui->BtnOpenOutDir, &QToolButton::clicked, this, &TProperties_frm::BtnOpenOutDirClick);
}

// The window keeps its width whatever the desktop font.
void TProperties_frm::FitToWindowWidth()
{
    FitLabelsToGivenWidth(*this);
    FitTabsToWidth(*m_ui->PrgFileFull_PC);
    WrapLongGroupCaptions(*this, kWindowWidth - 32);
}

void TProperties_frm::SetDialogRunner(DialogRunner& runner)
{
    m_runner = &runner;
    BrowseFolder->SetRunner(runner);
}

void TProperties_frm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Unsaved edits are asked about first; Cancel, or a save that does not happen, keeps the
// window open.
void TProperties_frm::closeEvent(QCloseEvent* event)
{
    if (!m_commands.ConfirmLosingEdits()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TProperties_frm::FormShow()
{
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (!widget->toolTip().isEmpty())
            widget->setToolTipDuration(kHintDisplayMs);
    }
    ShowHtmlTabs();
    ShowCommonTab();
    SetActivePage(m_ui->TS_PrjProperties);
    m_frame->SettleAfterShow(kShortHeight);
}

void TProperties_frm::FormClose() { }

void TProperties_frm::SetActivePage(QWidget* page)
{
    const bool outer = m_programPageChange;
    m_programPageChange = true;
    m_ui->PrgFileFull_PC->setCurrentWidget(page);
    m_programPageChange = outer;
}

void TProperties_frm::SetTabShown(QWidget* page, bool shown)
{
    const bool outer = m_programPageChange;
    m_programPageChange = true;
    m_ui->PrgFileFull_PC->setTabVisible(m_ui->PrgFileFull_PC->indexOf(page), shown);
    m_programPageChange = outer;
}

void TProperties_frm::ShowHtmlTabs()
{
    const bool shown = m_ui->MItem_ViewFull->isChecked();
    SetTabShown(m_ui->TS_HtmlProperties, shown);
    SetTabShown(m_ui->TS_HtmlTblProperties, shown);
}

void TProperties_frm::ShowCommonTab()
{
    SetTabShown(m_ui->TS_CommonParameters, m_ui->MItem_ViewMain->isChecked());
}

void TProperties_frm::PrgFileFull_PCChange()
{
    const bool projectPage = m_ui->PrgFileFull_PC->currentWidget() == m_ui->TS_PrjProperties;
    m_frame->SetOuterHeight(projectPage ? kShortHeight : kTallHeight);
}

void TProperties_frm::MItem_FileNewPrgClick() { m_commands.MItem_FileNewPrgClick(); }

void TProperties_frm::MItem_FileOpenClick()
{
    m_commands.MItem_FileOpenClick();
    RememberProject();
}

void TProperties_frm::MItem_FileSaveClick()
{
    m_commands.MItem_FileSaveClick();
    RememberProject();
}

void TProperties_frm::MItem_FileSaveAsClick()
{
    m_commands.MItem_FileSaveAsClick();
    RememberProject();
}

void TProperties_frm::RememberProject()
{
    const QString file = ToQString(ProjectFileName());
    if (!file.isEmpty() && QFileInfo(file).isFile())
        m_userSettings.AddRecentProject(file);
}

// A vanished file leaves the list with a note; the current project stays as it is.
void TProperties_frm::OpenProjectFrom(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        m_userSettings.RemoveRecentProject(file);
        statusBar()->showMessage(
            QStringLiteral("Проект не найден и убран из недавних: %1").arg(file), 10000);
        return;
    }
    if (!m_commands.ConfirmLosingEdits())
        return;
    if (m_commands.OpenProjectFile(ToCp1251(file)))
        m_userSettings.AddRecentProject(file);
}

void TProperties_frm::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedFileOf(event->mimeData()).kind != DroppedKind::None)
        event->acceptProposedAction();
}

// A project is opened; a workbook becomes the project's workbook, in a new project when none
// is open.
void TProperties_frm::dropEvent(QDropEvent* event)
{
    const DroppedFile dropped = DroppedFileOf(event->mimeData());
    if (dropped.kind == DroppedKind::None)
        return;
    event->acceptProposedAction();
    if (dropped.kind == DroppedKind::Project) {
        OpenProjectFrom(dropped.path);
        return;
    }
    if (!SettingsPanelVisible())
        m_commands.MItem_FileNewPrgClick();
    FillWorkbookName(dropped.path);
}

void TProperties_frm::FillWorkbookName(const QString& file)
{
    m_commands.Parameters().ExcellFileName = ToCp1251(file);
    m_ui->E_ExcellFileName->setPlainText(file);
}

void TProperties_frm::MItem_FileRunFullClick()
{
    TWhate_Frm progress(*this, this);
    progress.exec();
}

void TProperties_frm::MItem_FileExitClick() { close(); }

// The check mark has already flipped: the item is checkable.
void TProperties_frm::MItem_ViewMainClick()
{
    ShowCommonTab();
    if (!m_ui->MItem_ViewMain->isChecked())
        m_frame->SetOuterHeight(kShortHeight);
}

void TProperties_frm::MItem_ViewFullClick() { ShowHtmlTabs(); }

// One preview at a time, of the last run; it lives beside the main window until closed.
void TProperties_frm::MItem_ViewPreviewClick()
{
    if (m_lastRun.pagesUtf8.empty())
        return;
    if (m_preview)
        m_preview->close();
    QStringList pages;
    for (const std::string& page : m_lastRun.pagesUtf8) {
        if (page.ends_with(".html")) // not the sitemap beside them
            pages << QString::fromStdString(page);
    }
    m_preview = new TPreview_Frm(this, pages, m_lastRun.folder, *m_opener);
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->show();
}

void TProperties_frm::MItem_AboutClick()
{
    TAbout_Frm about(this);
    about.exec();
}

// The two address groups swap; neither check box nor the fields without HTML feed a setting.
void TProperties_frm::CB_WithoutHtmlClick()
{
    const bool withoutHtml = m_ui->CB_WithoutHtml->isChecked();
    m_ui->GB_AutoHtmlAddressRec->setVisible(withoutHtml);
    m_ui->GB_HtmlAddressRec->setVisible(!withoutHtml);
}

void TProperties_frm::BtnExcelFileOpenClick()
{
    const std::optional<std::string> chosen = ChooseFileToOpen(kExcellFilesFilter);
    if (!chosen || chosen->empty())
        return;
    FillWorkbookName(ToQString(*chosen));
}

void TProperties_frm::BtnOpenOutDirClick()
{
    QString folder = m_ui->E_OutDirName->toPlainText();
    if (!QFileInfo(folder).isDir()) // nothing to start from: the folder chosen last time
        folder = m_userSettings.LastFolder(ChooserKind::OutputFolder);
    if (BrowseFolder->Execute(
            QStringLiteral("Укажите папку для создаваемых Html файлов"), {}, folder)) {
        m_ui->E_OutDirName->setPlainText(folder);
        m_userSettings.SetLastFolder(ChooserKind::OutputFolder, folder);
    }
}

} // namespace quillmere
