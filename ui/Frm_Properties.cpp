#include "ui/Frm_Properties.h"

#include <cassert>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include "engine/RunConversion.h"
#include "project/SettingsCatalogue.h"
#include "ui/Application.h"
#include "ui/BrowseFolderDlg.h"
#include "ui/FrameSettler.h"
#include "ui/FrmAbout.h"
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

// A caption as a name: without the blanks and the colon that end it.
QString CaptionName(QString caption)
{
    caption = caption.trimmed();
    while (caption.endsWith(u':'))
        caption = caption.chopped(1).trimmed();
    return caption;
}

// Control, page and menu names are ASCII identifiers.
QString NameOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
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

    for (const SettingEntry& entry : SettingsCatalogue()) {
        if (entry.control.empty())
            continue;
        const QString name = NameOf(entry.control);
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

    // Workbooks and projects have choosers of their own, so that neither starts on the
    // other's kind of file.
    OpenExcellFile = NewOpenDialog(this, "OpenExcellFile", kWorkbookFilter);
    OpenProjectFile = NewOpenDialog(this, "OpenProjectFile", kProjectFilter);

    SaveFile = new QFileDialog(this);
    SaveFile->setObjectName(QStringLiteral("SaveFile"));
    SaveFile->setAcceptMode(QFileDialog::AcceptSave);
    SaveFile->setFileMode(QFileDialog::AnyFile);
    SaveFile->setOption(QFileDialog::DontConfirmOverwrite, true);
    SaveFile->setNameFilters({ kProjectFilter, kAllFilesFilter });

    BrowseFolder = new TBrowseFolderDlg(this, *m_runner);
    BrowseFolder->setObjectName(QStringLiteral("BrowseFolder"));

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
    connect(m_ui->MItem_About, &QAction::triggered, this, &TProperties_frm::MItem_AboutClick);
    connect(m_ui->PrgFileFull_PC, &QTabWidget::currentChanged, this, [this] {
        if (!m_programPageChange)
            PrgFileFull_PCChange();
    });
    connect(m_ui->CB_WithoutHtml, &QCheckBox::toggled, this, &TProperties_frm::CB_WithoutHtmlClick);
    connect(m_ui->BtnExcelFileOpen, &QToolButton::clicked, this,
        &TProperties_frm::BtnExcelFileOpenClick);
    connect(m_ui->BtnOpenOutDir, &QToolButton::clicked, this, &TProperties_frm::BtnOpenOutDirClick);

    m_commands.ShowStartState();
}

TProperties_frm::~TProperties_frm() = default;

// The window keeps its width whatever the desktop font.
void TProperties_frm::FitToWindowWidth()
{
    FitLabelsToGivenWidth(*this);
    FitTabsToWidth(*m_ui->PrgFileFull_PC, kWindowWidth - 16);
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
void TProperties_frm::MItem_FileOpenClick() { m_commands.MItem_FileOpenClick(); }
void TProperties_frm::MItem_FileSaveClick() { m_commands.MItem_FileSaveClick(); }
void TProperties_frm::MItem_FileSaveAsClick() { m_commands.MItem_FileSaveAsClick(); }

void TProperties_frm::MItem_FileRunFullClick()
{
    TWhate_Frm progress(*this);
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
    m_commands.Parameters().ExcellFileName = *chosen;
    m_ui->E_ExcellFileName->setPlainText(ToQString(*chosen));
}

void TProperties_frm::BtnOpenOutDirClick()
{
    QString folder = m_ui->E_OutDirName->toPlainText();
    if (BrowseFolder->Execute(
            QStringLiteral("Укажите папку для создаваемых Html файлов"), {}, folder))
        m_ui->E_OutDirName->setPlainText(folder);
}

std::optional<std::string> TProperties_frm::ChooseFileToOpen(int filterIndex)
{
    QFileDialog* dialog = filterIndex == kIniFilesFilter ? OpenProjectFile : OpenExcellFile;
    dialog->selectNameFilter(dialog->nameFilters().front());
    const std::optional<QString> chosen = m_runner->Run(*dialog);
    if (!chosen)
        return std::nullopt;
    dialog->selectFile(*chosen); // the next use starts from it
    return ToCp1251(*chosen);
}

std::optional<std::string> TProperties_frm::ChooseFileToSave(std::string_view defaultSuffix)
{
    const QString suffix = ToQString(defaultSuffix);
    SaveFile->setDefaultSuffix(suffix);
    SaveFile->selectNameFilter(SaveFile->nameFilters().front());
    std::optional<QString> chosen = m_runner->Run(*SaveFile);
    if (!chosen)
        return std::nullopt;
    // The dialog adds the suffix to a name typed without one; a chooser put in its place may not.
    if (!suffix.isEmpty() && QFileInfo(*chosen).suffix().isEmpty() && !chosen->endsWith(u'.'))
        *chosen += u'.' + suffix;
    SaveFile->selectFile(*chosen);
    return ToCp1251(*chosen);
}

// A text of several lines shows its first line as the message and the rest, the reason or the
// field it is about, right below it.
void TProperties_frm::ShowMessage(std::string_view text, std::string_view title, MessageIcon icon)
{
    const QString whole = ToQString(text);
    const qsizetype lineEnd = whole.indexOf(u'\n');
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
        ToQString(title), lineEnd < 0 ? whole : whole.left(lineEnd), QMessageBox::Ok, this);
    if (lineEnd >= 0)
        box.setInformativeText(whole.mid(lineEnd + 1));
    box.exec();
}

SaveAnswer TProperties_frm::AskSaveChanges(std::string_view question, std::string_view title)
{
    QMessageBox box(
        QMessageBox::Question, ToQString(title), ToQString(question), QMessageBox::NoButton, this);
    QPushButton* save = box.addButton(QStringLiteral("Сохранить"), QMessageBox::AcceptRole);
    QPushButton* discard
        = box.addButton(QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == discard)
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}

void TProperties_frm::SetStatusText(std::string_view text)
{
    m_statusPanel->setText(ToQString(text));
}

bool TProperties_frm::SettingsPanelVisible() const { return !m_ui->PrgFileFull_Pnl->isHidden(); }

void TProperties_frm::SetSettingsPanelVisible(bool visible)
{
    m_ui->PrgFileFull_Pnl->setVisible(visible);
}

void TProperties_frm::SetMenuItemEnabled(std::string_view item, bool enabled)
{
    const QString name = NameOf(item);
    if (auto* action = findChild<QAction*>(name))
        action->setEnabled(enabled);
    else if (auto* menu = findChild<QMenu*>(name))
        menu->setEnabled(enabled); // a submenu's own item follows it
    else
        assert(false && "the menu has every item the commands name");
}

void TProperties_frm::ShowPage(std::string_view page)
{
    const QString name = NameOf(page);
    if (QWidget* widget = m_ui->PrgFileFull_PC->findChild<QWidget*>(name))
        SetActivePage(widget);
}

void TProperties_frm::FocusControl(std::string_view control)
{
    const QString name = NameOf(control);
    if (QWidget* widget = findChild<QWidget*>(name))
        widget->setFocus(Qt::OtherFocusReason);
}

std::string TProperties_frm::ControlCaption(std::string_view control) const
{
    const QString name = NameOf(control);
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() && label->buddy()->objectName() == name)
            return ToCp1251(CaptionName(label->text()));
    }
    if (QWidget* widget = findChild<QWidget*>(name)) {
        if (auto* group = qobject_cast<QGroupBox*>(widget->parentWidget()))
            return ToCp1251(CaptionName(GroupCaption(*group)));
    }
    return {};
}

ControlsModel TProperties_frm::ReadControls() const
{
    ControlsModel controls;
    for (const SettingControl& control : m_settingControls) {
        if (auto* box = qobject_cast<QCheckBox*>(control.widget))
            controls.SetChecked(control.entry->control, box->isChecked());
        else if (auto* list = qobject_cast<QComboBox*>(control.widget))
            controls.SetText(control.entry->control, ToCp1251(list->currentText()));
        else
            controls.SetText(control.entry->control,
                ToCp1251(static_cast<MemoEdit*>(control.widget)->toPlainText()));
    }
    return controls;
}

void TProperties_frm::ShowControls(const ControlsModel& controls)
{
    for (const SettingControl& control : m_settingControls) {
        if (auto* box = qobject_cast<QCheckBox*>(control.widget))
            box->setChecked(controls.Checked(control.entry->control));
        else if (auto* list = qobject_cast<QComboBox*>(control.widget))
            list->setCurrentText(
                ToQString(CanonicalChoice(*control.entry, controls.Text(control.entry->control))));
        else
            static_cast<MemoEdit*>(control.widget)
                ->setPlainText(ToQString(controls.Text(control.entry->control)));
    }
}

ErrorCode TProperties_frm::ValidateParameters() { return m_commands.ValidateParameters(); }

std::string TProperties_frm::ValidationMessage(ErrorCode code)
{
    return m_commands.ValidationMessage(code);
}

QString TProperties_frm::OutputFolder()
{
    // Taken here, on the GUI thread: the worker then reads its own copy only.
    m_runParams = m_commands.Parameters();
    m_runParams.ExcellFileName = m_commands.WorkbookPath();
    m_runParams.OutHtmlDir = m_commands.OutputFolder();
    return ToQString(m_runParams.OutHtmlDir);
}

ErrorCode TProperties_frm::RunConversion(const RunObserver& observer)
{
    WorkbookFile sheet;
    const ErrorCode result = quillmere::RunConversion(m_runParams, sheet, observer);
    m_repairs = sheet.RepairsSummary(); // read on the GUI thread once the worker is joined
    return result;
}

void TProperties_frm::RunDone(const RunReport& report, RunFollowUp followUp)
{
    m_lastRun = report;
    if (followUp == RunFollowUp::OpenFolder)
        m_opener->Open(QUrl::fromLocalFile(report.folder));
}

} // namespace quillmere
