#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "ui/DialogRunner.h"

using namespace quillmere;

class DialogRunnerTest : public QObject {
    Q_OBJECT

private slots:
    void LeavesNoCompletionListBehind();
};

// A name typed into the chooser and taken with Enter closes it while its completion list is
// still open; the list must go with the chooser.
void DialogRunnerTest::LeavesNoCompletionListBehind()
{
    QTemporaryDir temp;
    QFile(temp.filePath(QStringLiteral("price.ini"))).open(QIODevice::WriteOnly);
    QFileDialog dialog(nullptr, QStringLiteral("Открыть"), temp.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QCompleter* completer = dialog.findChild<QCompleter*>();
    QVERIFY(completer);
    bool listShown = false;
    // The list is shown directly: the folder's contents arrive on a thread of their own, so
    // completing a prefix may find nothing yet on a busy machine.
    QTimer::singleShot(0, &dialog, [&] {
        completer->popup()->show();
        listShown = completer->popup()->isVisible();
        dialog.selectFile(temp.filePath(QStringLiteral("price.ini")));
        QMetaObject::invokeMethod(&dialog, "accept");
    });

    const std::optional<QString> chosen = ModalDialogRunner().Run(dialog);

    QVERIFY(listShown);
    QVERIFY(chosen);
    QVERIFY(!completer->popup()->isVisible());
}

QTEST_MAIN(DialogRunnerTest)
#include "DialogRunnerTest.moc"
