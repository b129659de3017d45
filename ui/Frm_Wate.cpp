/*
 * Runs one conversion on a worker thread behind a modal progress dialog and reports how it ended.
 * Showing the dialog sets a flag; the next timer tick validates and, if that succeeds, starts the
 * worker. The worker passes its row and page counts through atomics, which a second timer copies
 * to the widgets. Its last act queues RunEnded on the GUI thread, which joins it before reading
 * the report, shows the outcome, closes the dialog and then hands the report to the steps.
 * WithEstimatedRows wraps an observer for sheets whose row count is only estimated.
 */
#include "ui/Frm_Wate.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "ui/QtText.h"
#include "ui_Frm_Wate.h"

namespace quillmere {
namespace {

constexpr int kTickMs = 500;
constexpr int kProgressMs = 100;

// A failure that escaped the validation or the run: the message says which, the details
// carry what the exception said.
QString UnexpectedFailureText() { return QStringLiteral("Непредвиденная ошибка"); }

QString PagesWrittenText(int pages) { return QStringLiteral("Записано страниц: %1").arg(pages); }

// The run also tells of the files beside its pages, such as a sitemap; only pages count here.
bool IsPage(std::string_view path) { return path.ends_with(".html") || path.ends_with(".htm"); }

int PageCount(const std::vector<std::string>& paths)
{
    return static_cast<int>(std::count_if(
        paths.begin(), paths.end(), [](const std::string& path) { return IsPage(path); }));
}

// Rethrows to get the type and text back. `escaped` must hold an exception, as rethrowing a null
// pointer is undefined; anything not derived from std::exception gives "?".
QString EscapedText(const std::exception_ptr& escaped)
{
    try {
        std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("?");
    }
}

} // namespace

RunObserver WithEstimatedRows(
    const RunObserver& observer, std::function<int()> estimatedLastRow, int firstRow)
{
    // Without both callbacks there is nothing to combine, so the observer goes back unwrapped.
    if (!observer.started || !observer.progress)
        return observer;
    struct Told {
        bool byRun = false; // the run's own figure, which is kept
        std::int64_t rows = 0;
    };
    // Shared, because both lambdas below need the same state and a std::function may be copied.
    // The observer is captured by value, so the wrapper does not depend on the caller's reference.
    auto told = std::make_shared<Told>();
    RunObserver watched = observer;
    watched.started = [observer, told](std::int64_t rows) {
        told->byRun = rows > 0;
        told->rows = rows;
        observer.started(rows);
    };
    watched.progress
        = [observer, told, estimate = std::move(estimatedLastRow), firstRow](std::int64_t walked) {
              observer.progress(walked);
              if (told->byRun)
                  return;
              // Both end rows count, hence the + 1: a last row of 102 with firstRow 3 gives 100
              // rows. Widening to 64 bits first keeps the subtraction from overflowing an int. An
              // estimate no larger than the last one told is dropped, so it cannot pull the total
              // back.
              const std::int64_t rows = std::int64_t { estimate() } - firstRow + 1;
              if (rows > told->rows) {
                  told->rows = rows;
                  observer.started(rows);
              }
          };
    return watched;
}

TWhate_Frm::TWhate_Frm(ConversionSteps& steps, QWidget* mainWindow)
    : QDialog(nullptr,
        Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::TWhate_Frm>())
    , m_steps(steps)
    , m_mainWindow(mainWindow)
    , Timer(new QTimer(this))
    , m_progressTimer(new QTimer(this))
{
    m_ui->setupUi(this);
    // The size is fixed before the move below, since centring uses the final width and height.
    setFixedSize(sizeHint().expandedTo(QSize(388, 0)));
    setModal(true);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    move(desktop.center() - QPoint(width() / 2, height() / 2));
    connect(m_ui->BtnCancel, &QPushButton::clicked, this, &TWhate_Frm::reject);

    // Counting starts at creation; ticks before the show find nothing to do.
    Timer->setInterval(kTickMs);
    connect(Timer, &QTimer::timeout, this, &TWhate_Frm::TimerTimer);
    Timer->start();
    m_progressTimer->setInterval(kProgressMs);
    connect(m_progressTimer, &QTimer::timeout, this, &TWhate_Frm::ShowProgress);
}

TWhate_Frm::~TWhate_Frm()
{
    // The flag goes up before the join, or the wait would last for the whole run. The join is
    // needed because the worker uses this object's members, and destroying a joinable std::thread
    // terminates the program.
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void TWhate_Frm::reject()
{
    // There is no run to stop before the worker starts or after RunEnded has joined it, and a
    // second request adds nothing. QDialog::reject is not called, so the dialog stays up until
    // RunEnded closes it.
    if (!m_worker.joinable() || m_cancel)
        return;
    m_cancel = true;
    m_ui->BtnCancel->setEnabled(false);
    m_ui->InfLabel->setText(QStringLiteral("Обработка останавливается ..."));
}

void TWhate_Frm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimizing, and
    // must not ask for another run.
    if (!event->spontaneous())
        FormShow();
}

void TWhate_Frm::FormShow() { RunPending = true; }

void TWhate_Frm::TimerTimer()
{
    if (!RunPending)
        return;

    ErrorCode validation = ErrorCode::Success;
    std::exception_ptr escaped;
    try {
        validation = m_steps.ValidateParameters();
    } catch (...) {
        // Kept rather than shown here, so that RunPending is cleared before a box opens.
        escaped = std::current_exception();
    }
    // Cleared before any box runs its own loop, so no later tick starts a second run.
    RunPending = false;

    // Either failure closes the dialog without a call to RunDone, as no run took place.
    if (escaped) {
        ShowBox(this, UnexpectedFailureText(), true, EscapedText(escaped));
        done(QDialog::Accepted);
    } else if (IsFailure(validation)) {
        ShowBox(this, ToQString(m_steps.ValidationMessage(validation)), true, {});
        done(QDialog::Accepted);
    } else {
        StartRun();
    }
}

void TWhate_Frm::StartRun()
{
    // Comes before the thread starts: the main window copies the run's settings in this call, and
    // the report is not yet shared with a worker.
    m_report.folder = m_steps.OutputFolder();
    m_progressTimer->start();
    m_worker = std::thread([this] {
        RunObserver observer;
        observer.started = [this](std::int64_t rows) { m_rowsInSheet = rows; };
        observer.progress = [this](std::int64_t walked) { m_rowsWalked = walked; };
        observer.pageWritten = [this](std::string_view path) {
            m_report.pagesUtf8.emplace_back(path);
            if (IsPage(path))
                ++m_pagesWritten;
        };
        observer.failed = [this](std::string_view reason) { m_report.reasonUtf8 = reason; };
        // Relaxed order is enough, as the flag publishes no other data.
        observer.cancelled = [this] { return m_cancel.load(std::memory_order_relaxed); };
        try {
            m_report.result = m_steps.RunConversion(observer);
        } catch (...) {
            // An exception leaving the thread's function would terminate the program, so it is
            // kept as text for RunEnded.
            m_escaped = EscapedText(std::current_exception());
        }
        // Queued: it runs on the GUI thread, and not at all once the window is gone.
        QMetaObject::invokeMethod(this, &TWhate_Frm::RunEnded, Qt::QueuedConnection);
    });
}

void TWhate_Frm::ShowProgress()
{
    const std::int64_t total = m_rowsInSheet;
    if (total > 0) {
        // The bar counts in int, so a total above 2^30 is cut to that. The maximum is set before
        // the value because QProgressBar ignores a value outside its range; for the same reason,
        // rows walked past an estimated total are capped: 120 walked of 100 shows as 100.
        const int maximum = static_cast<int>(std::min<std::int64_t>(total, 1 << 30));
        m_ui->Progress->setMaximum(maximum);
        m_ui->Progress->setValue(static_cast<int>(std::min<std::int64_t>(m_rowsWalked, maximum)));
    } else {
        // A sheet read as it streams may not say how many rows it has, nor yet have an estimate of
        // them: the bar shows work going on.
        m_ui->Progress->setRange(0, 0);
    }
    m_ui->L_PagesWritten->setText(PagesWrittenText(m_pagesWritten));
}

void TWhate_Frm::RunEnded()
{
    // The worker queued this call as its last step, so the wait is short. From here on m_report
    // and m_escaped can be read without a lock.
    m_worker.join();
    m_progressTimer->stop();
    // Once more by hand, since the last timer tick may have missed the final counts.
    ShowProgress();
    RunFollowUp followUp = RunFollowUp::None;
    const QString pages = PagesWrittenText(PageCount(m_report.pagesUtf8));
    // Damage the reader mended is told below the result, in the same box.
    QString repairs = QString::fromStdString(m_steps.RepairsSummary());
    if (!repairs.isEmpty())
        repairs.prepend(u'\n');
    const QString message = ToQString(ErrorMessageFor(m_report.result));
    // Tested first, because after an exception the result still holds its initial value. A null
    // string means nothing escaped, so an exception with an empty text still counts.
    if (!m_escaped.isNull()) {
        ShowBox(this, UnexpectedFailureText(), true, m_escaped);
    } else if (m_report.result == ErrorCode::RunCancelled) {
        // Each page written is whole; the one being written when the run stopped is not there.
        ShowBox(this, message + u'\n' + pages + repairs, false, {});
    } else if (!IsRunSuccess(m_report.result)) {
        const QString reason = QString::fromStdString(m_report.reasonUtf8);
        ShowBox(this, message + (reason.isEmpty() ? "" : u'\n' + reason) + repairs, true, reason);
    } else {
        followUp = ShowSuccess(repairs);
    }
    done(QDialog::Accepted);
    m_steps.RunDone(m_report, followUp);
}

RunFollowUp TWhate_Frm::ShowSuccess(const QString& repairs)
{
    QMessageBox box(QMessageBox::Information, windowTitle(),
        QStringLiteral("Процесс успешно завершен"), QMessageBox::Ok,
        m_mainWindow ? m_mainWindow : this);
    // One arg call fills both places, so a folder name containing "%2" is not taken for a
    // placeholder.
    box.setInformativeText(
        QStringLiteral("%1\nПапка: %2")
            .arg(PagesWrittenText(PageCount(m_report.pagesUtf8)), m_report.folder)
        + repairs);
    QPushButton* folder = box.addButton(QStringLiteral("Открыть папку"), QMessageBox::ActionRole);
    QPushButton* preview = box.addButton(QStringLiteral("Просмотр"), QMessageBox::ActionRole);
    preview->setEnabled(!m_report.pagesUtf8.empty());
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == folder)
        return RunFollowUp::OpenFolder;
    if (box.clickedButton() == preview)
        return RunFollowUp::Preview;
    // OK, or closing the box, asks for no follow-up.
    return RunFollowUp::None;
}

void TWhate_Frm::ShowBox(QWidget* owner, const QString& text, bool error, const QString& details)
{
    // For "A\nB\nC" the message is "A" and the informative text "B\nC".
    const qsizetype lineEnd = text.indexOf(u'\n');
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Warning, windowTitle(),
        lineEnd < 0 ? text : text.left(lineEnd), QMessageBox::Ok, owner);
    if (lineEnd >= 0)
        box.setInformativeText(text.mid(lineEnd + 1));
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

} // namespace quillmere
