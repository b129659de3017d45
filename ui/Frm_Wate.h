#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDialog>

#include "engine/RunConversion.h"
#include "engine/Tools.h"

class QTimer;

namespace Ui {
class TWhate_Frm;
}

namespace quillmere {

// What one run left: its result, the reason of a failure and the pages it wrote.
struct RunReport {
    ErrorCode result = ErrorCode::HtmlGenerationFailed;
    std::string reasonUtf8; // the reason behind a failure, such as the reader's own message
    // Full paths of the files written, pages and what goes beside them, in the order written.
    std::vector<std::string> pagesUtf8;
    QString folder; // the output folder of the run
};

// What the user picked in the box that reports a run.
enum class RunFollowUp {
    None,
    OpenFolder,
    Preview,
};

// The observer of a run on a sheet that may not say how many rows it has. While the run told
// `started` 0, each progress report also tells `started` what `estimatedLastRow` (a sheet row,
// asked on the run's thread) now gives, counted from `firstRow` on, whenever that has grown; a
// figure the run told itself is kept as it is.
RunObserver WithEstimatedRows(
    const RunObserver& observer, std::function<int()> estimatedLastRow, int firstRow);

// What the progress window asks of the main window.
class ConversionSteps {
public:
    virtual ~ConversionSteps() = default;
    // GUI thread. Copies the controls into the settings; may bring a page to the front and move
    // the focus.
    virtual ErrorCode ValidateParameters() = 0;
    // GUI thread. The message for a failed validation's code, naming the field that failed;
    // Windows-1251.
    virtual std::string ValidationMessage(ErrorCode code) = 0;
    // GUI thread, after a validation: the folder the run will write to.
    virtual QString OutputFolder() = 0;
    // A worker thread. Converts with the settings of the last validation, which nothing changes
    // while the progress window is up; touches no widget. The observer's `started` may be told
    // again, with a larger figure, as an estimate of the rows grows (see WithEstimatedRows).
    virtual ErrorCode RunConversion(const RunObserver& observer) = 0;
    // GUI thread, once the progress window has closed after a run.
    virtual void RunDone(const RunReport& report, RunFollowUp followUp) = 0;
    // GUI thread, after the run: what the workbook reader mended, told after the result; UTF-8,
    // empty when nothing was.
    virtual std::string RepairsSummary() const { return {}; }
};

// The progress window of one run: modal, framed, centred on the desktop, with a progress bar
// and "Отмена". Its first timer tick after it is shown validates, then starts the run on a
// worker thread; the window repaints meanwhile, and the main window with it. Once the run has
// ended it reports the outcome in a message box and closes.
class TWhate_Frm final : public QDialog {
    Q_OBJECT

public:
    // `steps` must outlive the window. The window has no owner window of its own; the box that
    // reports a success belongs to `mainWindow` (modal to it, centred on it), or to this window
    // when there is none.
    explicit TWhate_Frm(ConversionSteps& steps, QWidget* mainWindow = nullptr);
    // Stops a run still going and waits for it.
    ~TWhate_Frm() override;

    // Escape and the frame's close button ask the run to stop, as "Отмена" does; the window
    // closes itself once the run is reported.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void TimerTimer();
    void StartRun();
    void ShowProgress();
    void RunEnded();
    // A message box titled with the window's caption; `owner` null gives a box with no owner.
    // A text of several lines shows the first as the message and the rest right below it.
    void ShowBox(QWidget* owner, const QString& text, bool error, const QString& details);
    // `repairs` goes below the pages and the folder.
    RunFollowUp ShowSuccess(const QString& repairs);

    std::unique_ptr<Ui::TWhate_Frm> m_ui;
    ConversionSteps& m_steps;
    QWidget* m_mainWindow;
    QTimer* Timer;
    QTimer* m_progressTimer;
    bool RunPending = false;

    std::thread m_worker;
    RunReport m_report; // written by the worker, read once it has been joined
    QString m_escaped;  // what escaped the run, likewise
    std::atomic<bool> m_cancel { false };
    std::atomic<std::int64_t> m_rowsInSheet { 0 };
    std::atomic<std::int64_t> m_rowsWalked { 0 };
    std::atomic<int> m_pagesWritten { 0 };
};

} // namespace quillmere
