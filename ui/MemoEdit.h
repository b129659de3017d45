#pragma once

#include <QPlainTextEdit>

namespace quillmere {

// The window's edit field: plain text only. A one-line field shows one line without wrapping
// or scroll bars and takes no line breaks; a field of several lines wraps words and takes them.
// The length limit and the number rule bind what the user types or pastes, not text the
// program puts in.
class MemoEdit final : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(bool oneLine READ oneLine WRITE setOneLine)
    Q_PROPERTY(bool integer READ integer WRITE setInteger)
    Q_PROPERTY(int lineHeight READ lineHeight WRITE setLineHeight)
    Q_PROPERTY(int fieldWidth READ fieldWidth WRITE setFieldWidth)

public:
    explicit MemoEdit(QWidget* parent = nullptr);

    // 0: no limit.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int maxLength);
    // A one-line field keeps the height of one line of text; otherwise it fills its place.
    bool oneLine() const { return m_oneLine; }
    void setOneLine(bool oneLine);
    // A number field takes only what can begin a whole number: digits after an optional minus
    // sign. It is at least as wide as its length limit in digits.
    bool integer() const { return m_integer; }
    void setInteger(bool integer);
    // The least height of a one-line field, in pixels; grown when the font needs more.
    int lineHeight() const { return m_lineHeight; }
    void setLineHeight(int lineHeight);
    // A fixed width; 0 lets the field fill its row. Grown when a number field's digits need more.
    int fieldWidth() const { return m_fieldWidth; }
    void setFieldWidth(int fieldWidth);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void changeEvent(QEvent* event) override;

private:
    int Room() const;
    // The whole text as it would be with the selection replaced by `inserted`.
    QString TextWith(const QString& inserted) const;
    bool Accepts(const QString& inserted) const;
    void Fit();

    int m_maxLength = 0;
    bool m_oneLine = true;
    bool m_integer = false;
    int m_lineHeight = 20;
    int m_fieldWidth = 0;
};

} // namespace quillmere
