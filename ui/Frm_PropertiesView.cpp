// The main window as the view of the project commands and as the steps of the progress window:
// the adapters between their Windows-1251 calls and the widgets.
#include <cassert>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "engine/RunConversion.h"
#include "project/SettingsCatalogue.h"
#include "ui/Frm_Properties.h"
#include "ui/MemoEdit.h"
#include "ui/QtText.h"
#include "ui/WindowFit.h"
#include "ui_Frm_Properties.h"
#include "workbook/WorkbookFile.h"

namespace quillmere {
namespace {

// A caption as a name: without the blanks and the colon that end it.
QString CaptionName(QString caption)
{
    caption = caption.trimmed();
    while (caption.endsWith(u':'))
        caption = caption.chopped(1).trimmed();
    return caption;
}

} // namespace

std::optional<std::string> TProperties_frm::ChooseFileToOpen(int filterIndex)
{
    QFileDialog* dialog = filterIndex == kIniFilesFilter ? OpenProjectFile : OpenExcellFile;
    dialog->selectNameFilter(dialog->nameFilters().front());
    const std::optional<QString> chosen = m_runner->Run(*dialog);
    if (!chosen)
        return std::nullopt;
    dialog->selectFile(*chosen); // the next use starts from it
    m_userSettings.SetLastFolder(
        dialog == OpenProjectFile ? ChooserKind::Project : ChooserKind::Workbook,
        QFileInfo(*chosen).absolutePath());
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
    OpenProjectFile->setDirectory(QFileInfo(*chosen).absolutePath());
    m_userSettings.SetLastFolder(ChooserKind::Project, QFileInfo(*chosen).absolutePath());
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
    const QString name = FromAscii(item);
    if (auto* action = findChild<QAction*>(name))
        action->setEnabled(enabled);
    else if (auto* menu = findChild<QMenu*>(name))
        menu->setEnabled(enabled); // a submenu's own item follows it
    else
        assert(false && "the menu has every item the commands name");
}

void TProperties_frm::ShowPage(std::string_view page)
{
    const QString name = FromAscii(page);
    if (QWidget* widget = m_ui->PrgFileFull_PC->findChild<QWidget*>(name))
        SetActivePage(widget);
}

void TProperties_frm::FocusControl(std::string_view control)
{
    const QString name = FromAscii(control);
    if (QWidget* widget = findChild<QWidget*>(name))
        widget->setFocus(Qt::OtherFocusReason);
}

std::string TProperties_frm::ControlCaption(std::string_view control) const
{
    const QString name = FromAscii(control);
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
    // An .ods does not say how many rows it has: its reader estimates them as it goes.
    const RunObserver watched = WithEstimatedRows(
        observer, [&sheet] { return sheet.EstimatedLastRow(); }, m_runParams.FirstRow);
    const ErrorCode result = quillmere::RunConversion(m_runParams, sheet, watched);
    m_repairs = sheet.RepairsSummary(); // read on the GUI thread once the worker is joined
    return result;
}

void TProperties_frm::RunDone(const RunReport& report, RunFollowUp followUp)
{
    m_lastRun = report;
    m_ui->MItem_ViewPreview->setEnabled(!report.pagesUtf8.empty());
    if (followUp == RunFollowUp::OpenFolder)
        m_opener->Open(QUrl::fromLocalFile(report.folder));
    else if (followUp == RunFollowUp::Preview)
        MItem_ViewPreviewClick();
}

} // namespace quillmere
