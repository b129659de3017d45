/*
 * A plain-text field with an optional length limit, a one-line form and a whole-number filter.
 * Each setter stores its value and calls Fit, which works out the size and wrapping from all of
 * them together. Typed keys and pasted text are checked against Room and Accepts before they reach
 * the document; text set by the program through setPlainText does not pass these checks.
 */
#include "ui/MemoEdit.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextCursor>

namespace quillmere {
namespace {

// Room for the text cursor and the layout's own padding beside the digits.
constexpr int kDigitSlack = 6;

// Judges text still being typed, so an empty string and a lone "-" pass, as does "-12"; "1-" does
// not.
bool BeginsWholeNumber(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^-?[0-9]*$"));
    return pattern.match(text).hasMatch();
}

} // namespace

MemoEdit::MemoEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    Fit();
}

void MemoEdit::setMaxLength(int maxLength)
{
    m_maxLength = maxLength;
    Fit();
}

void MemoEdit::setOneLine(bool oneLine)
{
    m_oneLine = oneLine;
    Fit();
}

void MemoEdit::setInteger(bool integer)
{
    m_integer = integer;
    Fit();
}

void MemoEdit::setLineHeight(int lineHeight)
{
    m_lineHeight = lineHeight;
    Fit();
}

void MemoEdit::setFieldWidth(int fieldWidth)
{
    m_fieldWidth = fieldWidth;
    Fit();
}

void MemoEdit::Fit()
{
    const int margin = static_cast<int>(document()->documentMargin());
    int width = m_fieldWidth;
    if (m_integer && m_maxLength > 0) {
        // Wide enough for m_maxLength zeros: with 7-pixel digits, a length of 5 and a frame and
        // margin of 1 each, 35 + 4 + 6 = 45 pixels. A larger m_fieldWidth wins.
        const int digits = fontMetrics().horizontalAdvance(QString(m_maxLength, u'0'));
        width = std::max(width, digits + 2 * (frameWidth() + margin) + kDigitSlack);
    }
    if (width > 0) {
        setFixedWidth(width);
    } else {
        // Lifts the limits an earlier setFixedWidth may have left.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    const QSizePolicy::Policy across = width > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding;

    if (!m_oneLine) {
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // A crowded page scrolls rather than squeeze the field below three lines.
        setMinimumHeight(3 * fontMetrics().lineSpacing() + 2 * (frameWidth() + margin));
        setMaximumHeight(QWIDGETSIZE_MAX);
        setSizePolicy(across, QSizePolicy::Expanding);
        return;
    }
    // One line shown whole: nothing wraps into a second line that would show in part.
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int needed = fontMetrics().height() + 2 * (frameWidth() + margin);
    setFixedHeight(std::max(m_lineHeight, needed));
    setSizePolicy(across, QSizePolicy::Fixed);
}

int MemoEdit::Room() const
{
    // The selection counts as room because the insertion replaces it, and characterCount includes
    // a final paragraph separator, hence the - 1. With a limit of 5, "1234" and two characters
    // selected, 5 - 4 + 2 = 3. Means something only when m_maxLength is above 0, which callers
    // check first.
    const int selected = static_cast<int>(textCursor().selectedText().size());
    return m_maxLength - static_cast<int>(document()->characterCount() - 1) + selected;
}

QString MemoEdit::TextWith(const QString& inserted) const
{
    const QTextCursor cursor = textCursor();
    QString text = toPlainText();
    text.replace(
        cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(), inserted);
    return text;
}

// Tests the whole text as it would become, so a "-" is accepted at the start but not after a
// digit.
bool MemoEdit::Accepts(const QString& inserted) const
{
    return !m_integer || BeginsWholeNumber(TextWith(inserted));
}

void MemoEdit::keyPressEvent(QKeyEvent* event)
{
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_oneLine && lineBreak) {
        event->ignore(); // for the window, as a one-line field has no use for it
        return;
    }
    const QString typed = event->text();
    // Backspace and the arrow keys carry no printable text, so they reach the base class even when
    // the field is full.
    const bool inserts = !typed.isEmpty() && (typed.front().isPrint() || lineBreak)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (inserts && ((m_maxLength > 0 && Room() < typed.size()) || !Accepts(typed))) {
        event->accept(); // full, or no part of a number: the key is swallowed
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoEdit::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    QString text = source->text();
    // Line breaks go before the cut, so they use up no room.
    if (m_oneLine)
        text.remove(u'\r').remove(u'\n');
    // Room is negative when the program set a text over the limit. With a limit of 4 and "12"
    // present, pasting "345" inserts "34".
    if (m_maxLength > 0)
        text.truncate(std::max(0, Room()));
    if (!Accepts(text))
        return;
    insertPlainText(text);
}

void MemoEdit::changeEvent(QEvent* event)
{
    // Fit measures with the current font and frame, so it runs again once the base class has
    // handled the change.
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        Fit();
}

} // namespace quillmere
