#include "ui/Frm_Wate.h"

#include <exception>

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include "ui/QtText.h"
#include "ui_Frm_Wate.h"

namespace quillmere {
namespace {

constexpr int kTickMs = 500;

// A failure that escaped the validation or the run: the message says which, the details
// carry what the exception said.
QString UnexpectedFailureText() { return QStringLiteral("Непредвиденная ошибка"); }

} // namespace

TWhate_Frm::TWhate_Frm(ConversionSteps& steps)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_ui(std::make_unique<Ui::TWhate_Frm>())
    , m_steps(steps)
    , Timer(new QTimer(this))
{
    m_ui->setupUi(this);
    setFixedSize(388, 35);
    setModal(true);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    move(desktop.center() - QPoint(width() / 2, height() / 2));

    // Counting starts at creation; ticks before the show find nothing to do.
    Timer->setInterval(kTickMs);
    connect(Timer, &QTimer::timeout, this, &TWhate_Frm::TimerTimer);
    Timer->start();
}

TWhate_Frm::~TWhate_Frm() = default;

void TWhate_Frm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TWhate_Frm::FormShow() { RunPending = true; }

void TWhate_Frm::TimerTimer()
{
    if (!RunPending)
        return;

    ErrorCode validation = ErrorCode::Success;
    QString escaped;
    try {
        validation = m_steps.ValidateParameters();
    } catch (const std::exception& e) {
        escaped = QString::fromUtf8(e.what());
    } catch (...) {
        escaped = QStringLiteral("?");
    }
    // Cleared before any box runs its own loop, so no later tick starts a second run.
    RunPending = false;

    if (!escaped.isNull()) {
        ShowBox(this, UnexpectedFailureText(), true, escaped);
    } else if (IsFailure(validation)) {
        ShowBox(this, ToQString(m_steps.ValidationMessage(validation)), true, {});
    } else {
        ErrorCode result = ErrorCode::HtmlGenerationFailed;
        std::string reason;
        try {
            result = m_steps.RunConversion(reason);
        } catch (const std::exception& e) {
            escaped = QString::fromUtf8(e.what());
        } catch (...) {
            escaped = QStringLiteral("?");
        }
        // Damage the reader mended is told below the result, in the same box.
        QString repairs = QString::fromStdString(m_steps.RepairsSummary());
        if (!repairs.isEmpty())
            repairs.prepend(u'\n');
        if (!escaped.isNull())
            ShowBox(this, UnexpectedFailureText(), true, escaped);
        else if (!IsRunSuccess(result))
            ShowBox(this, ToQString(ErrorMessageFor(result)) + repairs, true,
                QString::fromStdString(reason));
        else
            ShowBox(nullptr, QStringLiteral("Процесс успешно завершен") + repairs, false, {});
    }
    done(QDialog::Accepted);
}

void TWhate_Frm::ShowBox(QWidget* owner, const QString& text, bool error, const QString& details)
{
    // A message of several lines: its first line is the message, the rest the reason below it.
    const qsizetype lineEnd = text.indexOf(u'\n');
    QMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, windowTitle(),
        lineEnd < 0 ? text : text.left(lineEnd), QMessageBox::Ok, owner);
    if (lineEnd >= 0)
        box.setInformativeText(text.mid(lineEnd + 1));
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

} // namespace quillmere
