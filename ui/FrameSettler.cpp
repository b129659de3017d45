/*
 * Keeps a top-level window at a requested outer size, although resize() counts only the area
 * inside the frame. The wanted size is kept in m_settleSize and applied with the frame extent
 * known at that moment. After the show a timer looks for the frame and, once it appears, applies
 * the stored size again if the window differs from it.
 */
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
    , m_settleSize(outerWidth, 0)
{ }

QSize FrameSettler::FrameExtent() const
{
    // Null while there is no frame; 630 x 190 outside and 628 x 160 inside give 2 x 30.
    return m_window.frameGeometry().size() - m_window.geometry().size();
}

void FrameSettler::SetOuterSize(QSize outer) { m_window.resize(outer - FrameExtent()); }

void FrameSettler::SetOuterHeight(int height)
{
    // Returning before the height is stored leaves a pending settle with the earlier height.
    if (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    m_settleSize.setHeight(height);
    SetOuterSize(QSize(m_window.frameGeometry().width(), height));
}

void FrameSettler::SettleAfterShow(int height)
{
    m_settleSize.setHeight(height);
    SetOuterSize(m_settleSize);
    Centre();
    auto* poll = new QTimer(this);
    poll->setInterval(kFramePollMs);
    connect(poll, &QTimer::timeout, this, [this, poll, polls = 0]() mutable {
        const bool framed = !FrameExtent().isNull();
        if (framed)
            Settle();
        // The count lives in the lambda, so 40 polls of 50 ms reach the limit.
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

// The frame arrived after the show: the outer size asked for last still holds.
void FrameSettler::Settle()
{
    if (m_window.windowState() != Qt::WindowNoState)
        return;
    if (m_window.frameGeometry().size() == m_settleSize)
        return;
    SetOuterSize(m_settleSize);
    Centre();
}

} // namespace quillmere
