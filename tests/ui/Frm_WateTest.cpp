#include <functional>
#include <stdexcept>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "UiTestSupport.h"
#include "engine/Tools.h"
#include "ui/Frm_Wate.h"
#include "ui/QtText.h"

using namespace quillmere;

Q_DECLARE_METATYPE(quillmere::ErrorCode)

namespace {

constexpr auto kTitle = "Пожалуйста, подождите ...";

// Scripted results in place of the main window, counting the calls.
class FakeSteps final : public ConversionSteps {
public:
    ErrorCode ValidateParameters() override
    {
        ++validations;
        if (validationThrows)
            throw std::runtime_error("validation broke");
        return validation;
    }
    std::string ValidationMessage(ErrorCode code) override { return ErrorMessageFor(code); }
    ErrorCode RunConversion(std::string& reasonUtf8) override
    {
        ++runs;
        if (runThrows)
            throw std::runtime_error("run broke");
        reasonUtf8 = reason;
        return result;
    }
    std::string RepairsSummary() const override { return repairs; }

    ErrorCode validation = ErrorCode::Success;
    ErrorCode result = ErrorCode::Success;
    std::string reason;
    std::string repairs;
    bool validationThrows = false;
    bool runThrows = false;
    int validations = 0;
    int runs = 0;
};

} // namespace

class Frm_WateTest : public QObject {
    Q_OBJECT

private slots:
    void IsFramelessCentredWaitWindowWithRunningTimer();
    void StaysUpUntilTheRunIsReported();
    void EndsInOneBoxAndCloses_data();
    void EndsInOneBoxAndCloses();
    void TellsMendedDamageBelowTheResult();
};

void Frm_WateTest::IsFramelessCentredWaitWindowWithRunningTimer()
{
    FakeSteps steps;
    TWhate_Frm window(steps);
    QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(window.size(), QSize(388, 35));
    QCOMPARE(window.windowTitle(), QString::fromUtf8(kTitle));
    QCOMPARE(window.parentWidget(), nullptr);
    QCOMPARE(window.cursor().shape(), Qt::WaitCursor);
    auto* label = window.findChild<QLabel*>("InfLabel");
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("\nПодождите идет разбиение прайс-листа ..."));
    QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(label->cursor().shape(), Qt::WaitCursor);
    auto* timer = window.findChild<QTimer*>();
    QVERIFY(timer && timer->isActive());
    QCOMPARE(timer->interval(), 500);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    QVERIFY((window.frameGeometry().center() - desktop.center()).manhattanLength() <= 2);
    // Ticks before the window is shown start nothing.
    QTest::qWait(700);
    QCOMPARE(steps.validations, 0);
}

void Frm_WateTest::StaysUpUntilTheRunIsReported()
{
    FakeSteps steps;
    ModalCloser closer;
    TWhate_Frm window(steps);
    window.open();
    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    QVERIFY(window.isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 3000);
    QCOMPARE(steps.runs, 1);
    QCOMPARE(closer.seen.size(), std::size_t { 1 });
}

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
    QTest::addColumn<QString>("details");

    const auto message = [](ErrorCode code) { return ToQString(ErrorMessageFor(code)); };
    const int critical = QMessageBox::Critical;
    QTest::newRow("validation fails")
        << ErrorCode::FieldsIncomplete << false << ErrorCode::Success << false << 1200 << 0
        << message(ErrorCode::FieldsIncomplete) << critical << true << QString();
    QTest::newRow("run succeeds") << ErrorCode::Success << false << ErrorCode::Success << false
                                  << 1200 << 1 << QStringLiteral("Процесс успешно завершен")
                                  << int(QMessageBox::Information) << false << QString();
    QTest::newRow("any positive run result succeeds")
        << ErrorCode::Success << false << ErrorCode { 7 } << false << 0 << 1
        << QStringLiteral("Процесс успешно завершен") << int(QMessageBox::Information) << false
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
    if (!validationThrows && !runThrows)
        steps.reason = details.toStdString();
    ModalCloser closer(holdMs);
    {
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
    QCOMPARE(box.ownerClass, owned ? QStringLiteral("quillmere::TWhate_Frm") : QString());
    QCOMPARE(box.details, details);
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
        QCOMPARE(box.informative, repairs);
    }
}

QTEST_MAIN(Frm_WateTest)
#include "Frm_WateTest.moc"
