#pragma once

#include <memory>
#include <string>

#include <QDialog>

#include "engine/Tools.h"

class QTimer;

namespace Ui {
class TWhate_Frm;
}

namespace quillmere {

// What the progress window asks of the main window. Both run on the GUI thread.
class ConversionSteps {
public:
    virtual ~ConversionSteps() = default;
    // Copies the controls into the settings; may bring a page to the front and move the focus.
    virtual ErrorCode ValidateParameters() = 0;
    // The message for a failed validation's code, naming the field that failed; Windows-1251.
    virtual std::string ValidationMessage(ErrorCode code) = 0;
    // Converts with the settings of the last validation. On a failure `reasonUtf8` may receive
    // the reason behind the code, such as the workbook reader's own message.
    virtual ErrorCode RunConversion(std::string& reasonUtf8) = 0;
    // What the workbook reader mended in the last run, told after its result; UTF-8, empty when
    // nothing was.
    virtual std::string RepairsSummary() const { return {}; }
};

// The progress window of one run: frameless, modal, centred on the desktop. Its first timer tick
// after it is shown validates, runs, reports the outcome in a message box and closes it.
class TWhate_Frm final : public QDialog {
    Q_OBJECT

public:
    // `steps` must outlive the window. The window has no owner window of its own.
    explicit TWhate_Frm(ConversionSteps& steps);
    ~TWhate_Frm() override;

    // The user cannot close the window (Escape, the window manager): it closes itself once the
    // run is reported.
    void reject() override { }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void TimerTimer();
    // A message box titled with the window's caption; `owner` null gives a box with no owner.
    void ShowBox(QWidget* owner, const QString& text, bool error, const QString& details);

    std::unique_ptr<Ui::TWhate_Frm> m_ui;
    ConversionSteps& m_steps;
    QTimer* Timer;
    bool RunPending = false;
};

} // namespace quillmere
