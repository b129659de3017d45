/*
 * Runs SetUpApplication on the application that QTEST_MAIN creates and checks the names, the icon
 * and the Russian texts it leaves there.
 */
#include <QApplication>
#include <QTest>

#include "ui/Application.h"

using namespace quillmere;

class ApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void NamesTheProgramAndGivesItsIcon();
};

void ApplicationTest::NamesTheProgramAndGivesItsIcon()
{
    SetUpApplication(*qApp);
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Квиллмер"));
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("quillmere"));
    QVERIFY(QGuiApplication::applicationDisplayName() == QApplication::applicationName());
    const QIcon icon = QApplication::windowIcon();
    QVERIFY(!icon.isNull());
    // A pixmap can come back smaller than asked for, so the exact size shows that the icon fills
    // 32 by 32.
    QCOMPARE(icon.pixmap(32, 32).size(), QSize(32, 32));
    // Qt's own buttons and choosers speak Russian.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    // translate() returns the source text when no translation is loaded, so "Open" would come
    // back.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Open"), QStringLiteral("Открыть"));
}

QTEST_MAIN(ApplicationTest)
#include "ApplicationTest.moc"
