#include "ui/MemoEdit.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace quillmere {

MemoEdit::MemoEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    FitHeight();
}

void MemoEdit::setOneLine(bool oneLine)
{
    m_oneLine = oneLine;
    FitHeight();
}

void MemoEdit::setLineHeight(int lineHeight)
{
    m_lineHeight = lineHeight;
    FitHeight();
}

void MemoEdit::setFieldWidth(int fieldWidth)
{
    m_fieldWidth = fieldWidth;
    if (fieldWidth > 0) {
        setFixedWidth(fieldWidth);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    FitHeight();
}

void MemoEdit::FitHeight()
{
    if (!m_oneLine) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(
            m_fieldWidth > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Expanding);
        return;
    }
    const int margin = static_cast<int>(document()->documentMargin());
    const int needed = fontMetrics().height() + 2 * (frameWidth() + margin);
    setFixedHeight(std::max(m_lineHeight, needed));
    setSizePolicy(
        m_fieldWidth > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int MemoEdit::Room() const
{
    const int selected = static_cast<int>(textCursor().selectedText().size());
    return m_maxLength - static_cast<int>(document()->characterCount() - 1) + selected;
}

void MemoEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool inserts = !typed.isEmpty()
        && (typed.front().isPrint() || typed == QStringLiteral("\r"))
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (m_maxLength > 0 && inserts && Room() < typed.size()) {
        event->accept(); // full: the key is swallowed, as a limited field does
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    if (m_maxLength > 0)
        text.truncate(std::max(0, Room()));
    insertPlainText(text);
}

void MemoEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitHeight();
}

} // namespace quillmere
