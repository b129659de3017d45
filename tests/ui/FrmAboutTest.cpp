/*
 * Shows the About window over a visible owner, checks its size, place, buttons, logo and texts,
 * then closes it with OK. Both windows must be exposed before their frames are compared, because
 * the window system settles the final geometry.
 */
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "ui/FrmAbout.h"

using namespace quillmere;

class FrmAboutTest : public QObject {
    Q_OBJECT

private slots:
    void ShowsIconTextVersionAndOkCentredOnOwner();
};

void FrmAboutTest::ShowsIconTextVersionAndOkCentredOnOwner()
{
    QWidget owner;
    owner.setGeometry(500, 400, 600, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    TAbout_Frm about(&owner);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QCOMPARE(about.windowTitle(), QStringLiteral("О программе"));
    QVERIFY(about.width() >= 443 && about.height() >= 82);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    // Centres are whole pixels, so odd and even sizes can differ by rounding; a sum of 2 pixels
    // over both axes is let through.
    QVERIFY(
        (about.frameGeometry().center() - owner.frameGeometry().center()).manhattanLength() <= 2);
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    auto* logo = about.findChild<QLabel*>("Im_Logo");
    auto* text = about.findChild<QLabel*>("L_About");
    QVERIFY(logo && text);
    QCOMPARE(logo->pixmap().size(), QSize(32, 32));
    QCOMPARE(logo->geometry(), QRect(0, 0, 32, about.height()));
    QVERIFY(text->geometry().left() >= 32);
    QCOMPARE(
        text->text(), QStringLiteral("Программа разбиения прайс листа на набор HTML страниц "));
    // Only the horizontal flag is tested; the vertical alignment is free.
    QVERIFY(text->alignment().testFlag(Qt::AlignHCenter));
    // The pattern has no end anchor, so "Версия 1.2" and "Версия 1.2.3" both match.
    QVERIFY(QRegularExpression(QStringLiteral("^Версия \\d+\\.\\d+"))
                .match(about.findChild<QLabel*>("L_Version")->text())
                .hasMatch());

    // OK closes it.
    auto* buttons = about.findChild<QDialogButtonBox*>("BtnOk");
    QVERIFY(buttons);
    // click() runs the connected slots before it returns, so the result can be read at once.
    buttons->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!about.isVisible());
    QCOMPARE(about.result(), int(QDialog::Accepted));
}

QTEST_MAIN(FrmAboutTest)
#include "FrmAboutTest.moc"
