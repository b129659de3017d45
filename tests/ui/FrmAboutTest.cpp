#include <QLabel>
#include <QTest>

#include "ui/FrmAbout.h"

using namespace quillmere;

class FrmAboutTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsIconAndOneLineAtFixedPlace();
};

void FrmAboutTest::ShowsIconAndOneLineAtFixedPlace()
{
    QWidget owner;
    owner.move(500, 400); // the About window's place does not follow its owner
    TAbout_Frm about(&owner);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QCOMPARE(about.size(), QSize(443, 82));
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.frameGeometry().topLeft(), QPoint(282, 224));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    auto* logo = about.findChild<QLabel*>("Im_Logo");
    auto* text = about.findChild<QLabel*>("L_About");
    QVERIFY(logo && text);
    QCOMPARE(logo->pixmap().size(), QSize(32, 32));
    QCOMPARE(logo->geometry(), QRect(0, 0, 32, 82));
    QVERIFY(text->geometry().left() >= 32);
    QCOMPARE(
        text->text(), QStringLiteral("Программа разбиения прайс листа на набор HTML страниц "));
    QVERIFY(text->alignment().testFlag(Qt::AlignHCenter));
}

QTEST_MAIN(FrmAboutTest)
#include "FrmAboutTest.moc"
