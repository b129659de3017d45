/*
 * Checks which input a MemoEdit takes: keys and pastes pass through its length, line-break and
 * whole-number rules, while text set by the program is shown unchanged. The tests set the rules
 * first, load the start text, move the cursor to its end, and then send key events or paste. The
 * outcome is read back with toPlainText(). Pasting goes through the application's clipboard, so
 * these tests overwrite what it holds.
 */
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "ui/MemoEdit.h"

using namespace quillmere;

class MemoEditTest : public QObject {
    Q_OBJECT

private slots:
    void LimitsTypingAndPasting_data();
    void LimitsTypingAndPasting();
    void LeavesProgramTextWhole();
    void AcceptsLineBreaksAndPlainTextOnly();
    void OneLineFieldTakesNoLineBreaks();
    void NumberFieldTakesWholeNumbersOnly_data();
    void NumberFieldTakesWholeNumbersOnly();
    void NumberFieldShowsAllItsDigits();
};

namespace {

// Sends each character as the text of a key click without a real key code, so Cyrillic goes in the
// same way as Latin. The event is delivered straight to the widget, which need not be shown or
// focused.
void Type(QWidget& widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::KeyAction::Click, &widget, Qt::Key_unknown, c, Qt::NoModifier);
}

} // namespace

void MemoEditTest::LimitsTypingAndPasting_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    // Six keys against a limit of 5: the sixth is dropped and the earlier ones stay.
    QTest::newRow("typing stops at the limit") << 5 << "" << false << "123456"
                                               << ""
                                               << "12345";
    // With 2 of 5 places taken, 3 are free, so the paste is cut to "345" and not refused as a
    // whole.
    QTest::newRow("a paste keeps what fits") << 5 << "12" << false << ""
                                             << "34567"
                                             << "12345";
    // Typing over a selection replaces it, so a full field still takes a key.
    QTest::newRow("typing over a selection") << 5 << "12345" << true << "-7"
                                             << ""
                                             << "-7";
    // The limit counts characters, not bytes: the five letters kept would take ten bytes in UTF-8.
    QTest::newRow("Cyrillic counts one per letter") << 5 << "" << false << "абвгдеж"
                                                    << ""
                                                    << "абвгд";
    // A limit of 0 means none, so all ten digits stay.
    QTest::newRow("no limit") << 0 << "" << false << "1234567890"
                              << ""
                              << "1234567890";
}

void MemoEditTest::LimitsTypingAndPasting()
{
    QFETCH(int, limit);
    QFETCH(QString, start);
    QFETCH(bool, selectAll);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);

    MemoEdit edit;
    edit.setMaxLength(limit);
    edit.setPlainText(start);
    // setPlainText leaves the cursor at the start; without this move the paste onto "12" would
    // land in front of it.
    edit.moveCursor(QTextCursor::End);
    if (selectAll)
        edit.selectAll();
    Type(edit, typed);
    // An empty column means no paste step, and the clipboard is left as it was.
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        edit.paste();
    }
    QCOMPARE(edit.toPlainText(), expected);
}

void MemoEditTest::LeavesProgramTextWhole()
{
    MemoEdit edit;
    edit.setMaxLength(5);
    // Eleven characters against a limit of 5: the limit holds for the user's input only, so a long
    // stored value is not cut when it is loaded.
    edit.setPlainText(QStringLiteral("-2147483648"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("-2147483648"));
}

void MemoEditTest::AcceptsLineBreaksAndPlainTextOnly()
{
    MemoEdit edit;
    // A field starts out as one line, so line breaks have to be allowed first.
    edit.setOneLine(false);
    Type(edit, QStringLiteral("<b>a"));
    QTest::keyClick(&edit, Qt::Key_Return);
    Type(edit, QStringLiteral("b"));
    // The tag comes back as the characters typed, not as formatting.
    QCOMPARE(edit.toPlainText(), QStringLiteral("<b>a\nb"));
    QCOMPARE(edit.lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

void MemoEditTest::OneLineFieldTakesNoLineBreaks()
{
    MemoEdit edit;
    QVERIFY(edit.oneLine());
    Type(edit, QStringLiteral("<b>a"));
    // Return and the keypad's Enter are different key codes, and the field has to ignore both.
    QTest::keyClick(&edit, Qt::Key_Return);
    QTest::keyClick(&edit, Qt::Key_Enter);
    Type(edit, QStringLiteral("b"));
    // Both kinds of line break are dropped and the letters joined: "c\r\nd\n" adds "cd" to the
    // "<b>ab" typed before.
    QApplication::clipboard()->setText(QStringLiteral("c\r\nd\n"));
    edit.paste();
    QCOMPARE(edit.toPlainText(), QStringLiteral("<b>abcd"));
    QCOMPARE(edit.lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void MemoEditTest::NumberFieldTakesWholeNumbersOnly_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("expected");

    QTest::newRow("digits") << ""
                            << "12a3"
                            << ""
                            << "123";
    // A minus counts only at the front, so the second one is dropped.
    QTest::newRow("a leading minus") << ""
                                     << "-1-"
                                     << ""
                                     << "-1";
    // One wrong character refuses the whole paste: not even the 2 gets in, unlike a paste that is
    // merely too long, which is cut.
    QTest::newRow("letters pasted") << "1"
                                    << ""
                                    << "2x"
                                    << "1";
    QTest::newRow("digits pasted") << "1"
                                   << ""
                                   << "23"
                                   << "123";
    QTest::newRow("blanks") << ""
                            << " 4 "
                            << ""
                            << "4";
    // What the program puts in is shown as it is.
    QTest::newRow("loaded hexadecimal") << "$1F"
                                        << ""
                                        << ""
                                        << "$1F";
}

void MemoEditTest::NumberFieldTakesWholeNumbersOnly()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, expected);

    MemoEdit edit;
    edit.setInteger(true);
    // No row reaches five characters, so what is missing from a result was refused by the number
    // rule and not by the limit.
    edit.setMaxLength(5);
    edit.setPlainText(start);
    edit.moveCursor(QTextCursor::End);
    Type(edit, typed);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        edit.paste();
    }
    QCOMPARE(edit.toPlainText(), expected);
}

void MemoEditTest::NumberFieldShowsAllItsDigits()
{
    QWidget page;
    // The page owns the field and deletes it when the test ends.
    auto* edit = new MemoEdit(&page);
    edit->setInteger(true);
    edit->setMaxLength(5);
    // The field has to outgrow this width by itself, as a number cut off at the edge would read as
    // another number.
    edit->setFieldWidth(40); // narrower than five digits in any usual font
    edit->setPlainText(QStringLiteral("12345"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const int digits = edit->fontMetrics().horizontalAdvance(QStringLiteral("12345"));
    // Measures the viewport, the part that shows text, without the frame; on a failure the field's
    // full width is printed.
    QVERIFY2(edit->viewport()->width() > digits, qPrintable(QString::number(edit->width())));
    QCOMPARE(edit->document()->lineCount(), 1);
}

QTEST_MAIN(MemoEditTest)
#include "MemoEditTest.moc"
