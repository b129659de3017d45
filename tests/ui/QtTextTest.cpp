/*
 * Sends text to Windows-1251 and back through ToCp1251 and ToQString. The bytes in between are
 * also compared with W(), so a mistake that cancels out over the round trip still shows.
 */
#include <QTest>

#include "tests/support/TestSupport.h"
#include "ui/QtText.h"

using namespace quillmere;

class QtTextTest : public QObject {
    Q_OBJECT

private slots:
    void CrossesBothWays_data();
    void CrossesBothWays();
};

void QtTextTest::CrossesBothWays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("back"); // what returns after a trip to Windows-1251 and back

    QTest::newRow("Cyrillic and Latin") << "Прайс-лист Sony №1"
                                        << "Прайс-лист Sony №1";
    QTest::newRow("line breaks stay") << "a\nб\r\nc"
                                      << "a\nб\r\nc";
    QTest::newRow("a character the code page lacks") << "цена ₹5"
                                                     << "цена ?5";
}

void QtTextTest::CrossesBothWays()
{
    QFETCH(QString, text);
    QFETCH(QString, back);
    const std::string bytes = ToCp1251(text);
    QCOMPARE(ToQString(bytes), back);
    // Compares with back and not text, since the bytes already hold "?" for a character the code
    // page lacks.
    QCOMPARE(bytes, W(back.toStdString()));
}

QTEST_MAIN(QtTextTest)
#include "QtTextTest.moc"
