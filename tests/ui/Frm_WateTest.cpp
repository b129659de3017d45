/*
 * Drives the wait window through scripted conversion steps: a test fills in the fake's fields,
 * builds the window on it, and lets the window's own timer start validation and then the run on a
 * worker thread. A ModalCloser made beforehand records and dismisses the closing message box, so
 * that exec() can return. The tests then compare the recorded box, the fake's call counts and the
 * report given to RunDone. Scripted work runs off the GUI thread and therefore reads widgets only
 * through blocking queued calls. The row estimate is tested without a window, on a bare observer.
 */
#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "UiTestSupport.h"
#include "engine/Tools.h"
#include "ui/Frm_Wate.h"
#include "ui/QtText.h"

using namespace quillmere;

// Lets ErrorCode travel in a QVariant, which addColumn<ErrorCode> and QFETCH need. The macro
// specialises a Qt template, so it has to stand outside the namespaces and use the full name.
Q_DECLARE_METATYPE(quillmere::ErrorCode)

namespace {

// Expected both on the wait window and on its result box. The literal is narrow UTF-8, hence the
// QString::fromUtf8 at each comparison.
constexpr auto kTitle = "Пожалуйста, подождите ...";

// Scripted results in place of the main window, counting the calls.
class FakeSteps final : public ConversionSteps {
public:
    ErrorCode ValidateParameters() override
    {
        // Counted before the throw, so the "validation throws" row still finds one call.
        ++validations;
        if (validationThrows)
            throw std::runtime_error("validation broke");
        return validation;
    }
    std::string ValidationMessage(ErrorCode code) override { return ErrorMessageFor(code); }
    QString OutputFolder() override { return QStringLiteral("/srv/pages"); }
    // The first script that is set wins: a throw, then work, then the plain fields. With pages = 3
    // the plain path reports p0.html, p1.html, p2.html and sitemap.xml, four files in all; with
    // pages = 0 it reports none, not even the sitemap.
    ErrorCode RunConversion(const RunObserver& observer) override
    {
        ++runs;
        onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (runThrows)
            throw std::runtime_error("run broke");
        if (work)
            return work(observer);
        // The reason goes out before the result is returned; an empty one means that failed is not
        // called at all.
        if (!reason.empty())
            observer.failed(reason);
        for (int page = 0; page < pages; ++page)
            observer.pageWritten("/srv/pages/p" + std::to_string(page) + ".html");
        if (pages > 0)
            observer.pageWritten("/srv/pages/sitemap.xml"); // beside the pages, not one of them
        return result;
    }
    std::string RepairsSummary() const override { return repairs; }
    void RunDone(const RunReport& report, RunFollowUp followUp) override
    {
        // The report is overwritten while the follow-ups pile up, so comparing followUps with a
        // one-element vector also proves that RunDone came exactly once.
        done = report;
        followUps.push_back(followUp);
    }

    // Left alone, the fields describe a run that validates, writes no pages and succeeds; a test
    // sets only what it wants different.
    ErrorCode validation = ErrorCode::Success;
    ErrorCode result = ErrorCode::Success;
    std::string reason;
    std::string repairs;
    bool validationThrows = false;
    bool runThrows = false;
    int pages = 0;
    // When set, it is the whole run: its return value is the result, and reason, pages and result
    // are not looked at.
    std::function<ErrorCode(const RunObserver&)> work; // in place of the pages above
    int validations = 0;
    int runs = 0;
    // Written by the run on its worker and read by the test on the GUI thread, hence atomic. It
    // starts as true so that the check for false also fails if the run never came.
    std::atomic<bool> onGuiThread { true };
    RunReport done;
    std::vector<RunFollowUp> followUps;
};

} // namespace

// QTest runs the private slots in turn as tests; a slot ending in _data is not a test of its own
// but supplies the rows for its namesake.
class Frm_WateTest : public QObject {
    Q_OBJECT

private slots:
    void IsFramedCentredWaitWindowWithRunningTimer();
    void StaysUpUntilTheRunIsReported();
    void EndsInOneBoxAndCloses_data();
    void EndsInOneBoxAndCloses();
    void TellsMendedDamageBelowTheResult();
    void RunsOnAWorkerWhileTheWindowRepaints();
    void ShowsWorkGoingOnWhenTheRowsAreNotKnown();
    void TellsAnEstimateOfTheRowsWhereTheRunCannot();
    void CancelStopsTheRunAndCountsWholePages();
    void SuccessNamesPagesAndFolderAndOffersThem();
};

void Frm_WateTest::IsFramedCentredWaitWindowWithRunningTimer()
{
    FakeSteps steps;
    TWhate_Frm window(steps);
    QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window.windowFlags().testFlag(Qt::WindowTitleHint));
    QVERIFY(window.width() >= 388);
    // Equal limits leave the user no size to drag the window to.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QCOMPARE(window.windowTitle(), QString::fromUtf8(kTitle));
    QCOMPARE(window.parentWidget(), nullptr);
    QCOMPARE(window.cursor().shape(), Qt::BusyCursor);
    auto* label = window.findChild<QLabel*>("InfLabel");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Подождите идет разбиение прайс-листа ..."));
    QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(window.findChild<QProgressBar*>("Progress"));
    QCOMPARE(window.findChild<QPushButton*>("BtnCancel")->text(), QStringLiteral("Отмена"));
    auto* timer = window.findChild<QTimer*>();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 500);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Centres are whole pixels, so halving an odd size can shift them by one on each axis; a sum
    // of 2 allows for that.
    QVERIFY((window.frameGeometry().center() - desktop.center()).manhattanLength() <= 2);
    // Ticks before the window is shown start nothing.
    QTest::qWait(700);
    // The 700 ms wait outlasts one 500 ms interval, so a count of 0 means that a tick came and was
    // passed over.
    QCOMPARE(steps.validations, 0);
}

void Frm_WateTest::StaysUpUntilTheRunIsReported()
{
    FakeSteps steps;
    ModalCloser closer;
    TWhate_Frm window(steps);
    // Unlike exec(), open() returns at once, so the test can send Escape and a close request
    // before the first tick has started the run.
    window.open();
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    QVERIFY(window.isVisible());
    // Spins the event loop, which lets the timer tick, the run finish and the box be dismissed;
    // only then may the window go.
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 3000);
    QCOMPARE(steps.runs, 1);
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
}

// The first four columns script the fake, holdMs scripts the closer, and the rest are
// expectations. Values are streamed by position, so each row has to follow the column order and
// types exactly.
void Frm_WateTest::EndsInOneBoxAndCloses_data()
{
    QTest::addColumn<ErrorCode>("validation");
    QTest::addColumn<bool>("validationThrows");
    QTest::addColumn<ErrorCode>("result");
    QTest::addColumn<bool>("runThrows");
    QTest::addColumn<int>("holdMs"); // a box held up while later ticks arrive
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("owned");
    // Serves twice: as the expected details of the box and, in rows where nothing throws, as the
    // reason the fake reports.
    QTest::addColumn<QString>("details");

    const auto message = [](ErrorCode code) { return ToQString(ErrorMessageFor(code)); };
    // The icon column is an int, so the enumerators are converted before they are streamed into a
    // row.
    const int critical = QMessageBox::Critical;
    // 1200 ms is long enough for two 500 ms ticks, so a second start would show in the counts. The
    // run count stays 0 because a failed validation ends the matter.
    QTest::newRow("validation fails")
        << ErrorCode::FieldsIncomplete << false << ErrorCode::Success << false << 1200 << 0
        << message(ErrorCode::FieldsIncomplete) << critical << true << QString();
    QTest::newRow("run succeeds") << ErrorCode::Success << false << ErrorCode::Success << false
                                  << 1200 << 1 << QStringLiteral("Процесс успешно завершен")
                                  << int(QMessageBox::Information) << true << QString();
    // Together with the next row this fixes the boundary: 7 ends as a success and 0 as a failure,
    // so the result is judged by being above zero, not by equality with Success.
    QTest::newRow("any positive run result succeeds")
        << ErrorCode::Success << false << ErrorCode { 7 } << false << 0 << 1
        << QStringLiteral("Процесс успешно завершен") << int(QMessageBox::Information) << true
        << QString();
    // Zero is no success: its text is the one for codes outside the table.
    QTest::newRow("run gives 0") << ErrorCode::Success << false << ErrorCode { 0 } << false << 0
                                 << 1 << QStringLiteral("Неизвестный код ошибки") << critical
                                 << true << QString();
    QTest::newRow("workbook unavailable")
        << ErrorCode::Success << false << ErrorCode::WorkbookUnavailable << false << 0 << 1
        << QStringLiteral("Файл прайс-листа уже открыт. Закройте его.") << critical << true
        << QString();
    QTest::newRow("reader's reason goes into the details")
        << ErrorCode::Success << false << ErrorCode::HtmlGenerationFailed << false << 0 << 1
        << message(ErrorCode::HtmlGenerationFailed) << critical << true
        << QStringLiteral("corrupt: sheet1.xml");
    // An exception from either step ends in the same general message, with its what() text as the
    // details. Here the run count is 0, since validation comes first.
    QTest::newRow("validation throws") << ErrorCode::Success << true << ErrorCode::Success << false
                                       << 0 << 0 << QStringLiteral("Непредвиденная ошибка")
                                       << critical << true << QStringLiteral("validation broke");
    QTest::newRow("run throws") << ErrorCode::Success << false << ErrorCode::Success << true << 0
                                << 1 << QStringLiteral("Непредвиденная ошибка") << critical << true
                                << QStringLiteral("run broke");
}

void Frm_WateTest::EndsInOneBoxAndCloses()
{
    QFETCH(ErrorCode, validation);
    QFETCH(bool, validationThrows);
    QFETCH(ErrorCode, result);
    QFETCH(bool, runThrows);
    QFETCH(int, holdMs);
    QFETCH(int, runs);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(bool, owned);
    QFETCH(QString, details);

    FakeSteps steps;
    steps.validation = validation;
    steps.validationThrows = validationThrows;
    steps.result = result;
    steps.runThrows = runThrows;
    // In the throwing rows the details come from the exception itself, so there is no reason to
    // script.
    if (!validationThrows && !runThrows)
        steps.reason = details.toStdString();
    ModalCloser closer(holdMs);
    {
        // The inner block destroys the window before the checks below, which therefore read only
        // what steps and closer have kept.
        TWhate_Frm window(steps);
        window.exec(); // returns once the window has closed itself
        QVERIFY(!window.isVisible());
    }
    QCOMPARE(steps.validations, 1);
    QCOMPARE(steps.runs, runs);
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    const ModalCloser::Seen& box = closer.seen.front();
    QCOMPARE(box.text, text);
    QCOMPARE(box.title, QString::fromUtf8(kTitle));
    QCOMPARE(int(box.icon), icon);
    // With no parent given, the box belongs to the wait window itself; given a parent, it belongs
    // to that, as SuccessNamesPagesAndFolderAndOffersThem checks.
    QCOMPARE(box.ownerClass, owned ? QStringLiteral("quillmere::TWhate_Frm") : QString());
    QCOMPARE(box.details, details);
    if (!details.isEmpty() && text != QStringLiteral("Непредвиденная ошибка"))
        QCOMPARE(box.informative, details); // the reason right under the message
}

void Frm_WateTest::RunsOnAWorkerWhileTheWindowRepaints()
{
    FakeSteps steps;
    // Incremented on the GUI thread and read by the run on its worker, hence atomic.
    std::atomic<int> ticks { 0 };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    // The run goes on until the GUI thread has ticked a while, which it cannot do if the run
    // holds it; it reports its rows as it goes.
    QProgressBar* bar = nullptr;
    int barValue = -1;
    steps.work = [&](const RunObserver& observer) {
        observer.started(1000);
        observer.progress(500);
        // Twenty ticks of 10 ms give the window about 200 ms to bring the 500 to its bar. Should
        // the run ever hold the GUI thread, ticks would stand still and this loop would hang
        // rather than fail a comparison.
        const int from = ticks;
        while (ticks < from + 20)
            QThread::msleep(5);
        // Reads the bar on the GUI thread, where it lives. The blocking call returns only after
        // barValue is written; made from the GUI thread itself, it would deadlock.
        QMetaObject::invokeMethod(
            bar, [&] { barValue = bar->value(); }, Qt::BlockingQueuedConnection);
        return ErrorCode::Success;
    };
    ModalCloser closer;
    TWhate_Frm window(steps);
    // The script holds bar by reference, so it is enough to set it before exec() lets the run
    // begin.
    bar = window.findChild<QProgressBar*>("Progress");
    window.exec();
    QCOMPARE(steps.runs, 1);
    QVERIFY(!steps.onGuiThread);
    QCOMPARE(bar->maximum(), 1000);
    QCOMPARE(barValue, 500);
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
}

void Frm_WateTest::ShowsWorkGoingOnWhenTheRowsAreNotKnown()
{
    FakeSteps steps;
    QProgressBar* bar = nullptr;
    // Differs from the expected 0, so the check cannot pass unless the run really read the bar.
    int barMaximum = -1;
    steps.work = [&](const RunObserver& observer) {
        // A total of 0 means that the number of rows is unknown; the progress of 4096 after it
        // must not give the bar a range.
        observer.started(0);
        observer.progress(4096);
        QThread::msleep(300); // a few of the window's progress ticks
        QMetaObject::invokeMethod(
            bar, [&] { barMaximum = bar->maximum(); }, Qt::BlockingQueuedConnection);
        return ErrorCode::Success;
    };
    ModalCloser closer;
    TWhate_Frm window(steps);
    bar = window.findChild<QProgressBar*>("Progress");
    window.exec();
    QCOMPARE(barMaximum, 0); // Qt's busy bar
}

void Frm_WateTest::TellsAnEstimateOfTheRowsWhereTheRunCannot()
{
    std::vector<std::int64_t> told;
    std::vector<std::int64_t> walked;
    RunObserver observer;
    observer.started = [&told](std::int64_t rows) { told.push_back(rows); };
    observer.progress = [&walked](std::int64_t rows) { walked.push_back(rows); };
    int estimate = 0;
    for (const std::int64_t stated : { 0, 700 }) {
        told.clear();
        walked.clear();
        estimate = 0;
        // The 3 is the first row that counts, so an estimate of 500 as the last row is told as 500
        // - 3 + 1 = 498, and 900 as 898. An estimate of 0 tells nothing, nor does the fall to 400
        // or the repeated 900: a new total goes out only when it grows.
        const RunObserver watched = WithEstimatedRows(
            observer, [&estimate] { return estimate; }, 3);
        watched.started(stated);
        for (const int next : { 0, 500, 400, 900, 900 }) {
            estimate = next;
            watched.progress(next);
        }
        // Progress passes through untouched, even where it steps back from 500 to 400.
        QCOMPARE(walked, (std::vector<std::int64_t> { 0, 500, 400, 900, 900 }));
        // Rows from the first row on; a figure the run knew itself stays the only one.
        const std::vector<std::int64_t> expected = stated
            ? std::vector<std::int64_t> { 700 }
            : std::vector<std::int64_t> { 0, 498, 898 };
        QCOMPARE(told, expected);
    }
}

void Frm_WateTest::CancelStopsTheRunAndCountsWholePages()
{
    FakeSteps steps;
    steps.work = [](const RunObserver& observer) {
        // Both pages are reported before the wait for the cancel, so the count of 2 does not
        // depend on when the click lands.
        observer.pageWritten("/srv/pages/a.html");
        observer.pageWritten("/srv/pages/b.html");
        while (!observer.cancelled())
            QThread::msleep(5);
        return ErrorCode::RunCancelled;
    };
    ModalCloser closer;
    TWhate_Frm window(steps);
    // 800 ms leaves the 500 ms timer time to start the run first, so the click meets a run under
    // way.
    QTimer::singleShot(
        800, &window, [&window] { window.findChild<QPushButton*>("BtnCancel")->click(); });
    window.exec();
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
    QCOMPARE(closer.seen[0].text, QStringLiteral("Обработка прервана"));
    QCOMPARE(closer.seen[0].informative, QStringLiteral("Записано страниц: 2"));
    QCOMPARE(steps.done.result, ErrorCode::RunCancelled);
    QCOMPARE(steps.done.pagesUtf8.size(), std::size_t { 2 });
}

// The box belongs to the main window, off the desktop's centre here, and comes up over it.
void Frm_WateTest::SuccessNamesPagesAndFolderAndOffersThem()
{
    QWidget mainWindow;
    mainWindow.setGeometry(30, 40, 700, 500);
    mainWindow.show();
    // The frame's geometry, compared with the box's centre below, is settled only once the window
    // is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    for (const char* button : { "Открыть папку", "Просмотр", "OK" }) {
        FakeSteps steps;
        steps.pages = 3;
        ModalCloser closer;
        // Names the button the closer is to press; each choice closes the box, so every button
        // needs a run of its own.
        closer.buttons = { QString::fromUtf8(button) };
        TWhate_Frm window(steps, &mainWindow);
        window.exec();
        QCOMPARE(closer.seen.size(), std::size_t { 1 });
        QCOMPARE(closer.seen[0].owner, &mainWindow);
        QVERIFY(
            (closer.seen[0].centre - mainWindow.frameGeometry().center()).manhattanLength() <= 2);
        QCOMPARE(closer.seen[0].text, QStringLiteral("Процесс успешно завершен"));
        QCOMPARE(
            closer.seen[0].informative, QStringLiteral("Записано страниц: 3\nПапка: /srv/pages"));
        QVERIFY(closer.seen[0].buttons.contains(QStringLiteral("Открыть папку")));
        QVERIFY(closer.seen[0].buttons.contains(QStringLiteral("Просмотр")));
        // Wrapping the pointer in a QByteArray makes == compare the characters, not the addresses.
        const RunFollowUp expected = QByteArray(button) == "OK" ? RunFollowUp::None
            : QByteArray(button) == "Просмотр"                  ? RunFollowUp::Preview
                                                                : RunFollowUp::OpenFolder;
        QCOMPARE(steps.followUps, std::vector<RunFollowUp> { expected });
        // One more than the three pages told in the box: the report also lists sitemap.xml, which
        // is a written file but not a page.
        QCOMPARE(steps.done.pagesUtf8.size(), std::size_t { 4 });
        QCOMPARE(steps.done.folder, QStringLiteral("/srv/pages"));
    }
}

void Frm_WateTest::TellsMendedDamageBelowTheResult()
{
    const QString repairs = QStringLiteral("книга прочитана с исправлениями: шрифт (1)");
    for (const ErrorCode result : { ErrorCode::Success, ErrorCode::WorkbookUnavailable }) {
        FakeSteps steps;
        steps.result = result;
        steps.repairs = repairs.toStdString();
        ModalCloser closer;
        TWhate_Frm window(steps);
        window.exec();
        QCOMPARE(closer.seen.size(), std::size_t { 1 }); // in the result's own box
        const ModalCloser::Seen& box = closer.seen.front();
        QCOMPARE(box.text,
            result == ErrorCode::Success ? QStringLiteral("Процесс успешно завершен")
                                         : ToQString(ErrorMessageFor(result)));
        // Below the pages and the folder on a success, right under the message otherwise.
        if (result == ErrorCode::Success)
            QVERIFY(box.informative.endsWith(u'\n' + repairs));
        else
            QCOMPARE(box.informative, repairs);
    }
}

// Supplies main() with the application object the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(Frm_WateTest)
#include "Frm_WateTest.moc"
