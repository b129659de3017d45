#include "ui/FrameSettler.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace quillmere {
namespace {

// How long after the first show a late frame from the window manager still resizes.
constexpr int kFrameSettleMs = 2000;
constexpr int kFramePollMs = 50;

} // namespace

FrameSettler::FrameSettler(QWidget& window, int outerWidth)
    : QObject(&window)
    , m_window(window)
    , m_outerWidth(outerWidth)
{ }

void FrameSettler::SetOuterHeight(int height)
{
    m_outerHeight = height;
    const int frameWidth = m_window.frameGeometry().width() - m_window.geometry().width();
    const int frameHeight = m_window.frameGeometry().height() - m_window.geometry().height();
    m_window.resize(m_outerWidth - frameWidth, height - frameHeight);
}

void FrameSettler::SettleAfterShow()
{
    Centre();
    auto* poll = new QTimer(this);
    poll->setInterval(kFramePollMs);
    connect(poll, &QTimer::timeout, this, [this, poll, polls = 0]() mutable {
        const bool framed = m_window.frameGeometry().size() != m_window.geometry().size();
        if (framed)
            Settle();
        if (framed || ++polls * kFramePollMs >= kFrameSettleMs)
            poll->deleteLater();
    });
    poll->start();
}

void FrameSettler::Centre()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize outer = m_window.frameGeometry().size();
    m_window.move(screen.x() + (screen.width() - outer.width()) / 2,
        screen.y() + (screen.height() - outer.height()) / 2);
}

void FrameSettler::Settle()
{
    if (m_window.frameGeometry().size() == QSize(m_outerWidth, m_outerHeight))
        return;
    SetOuterHeight(m_outerHeight);
    Centre();
}

} // namespace quillmere
