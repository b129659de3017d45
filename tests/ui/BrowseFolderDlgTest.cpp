/*
 * Drives the folder chooser through scripted dialogs and checks both its result and how the dialog
 * was set up. The four data rows cross an existing or missing start folder with a chosen or
 * cancelled dialog.
 */
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "UiTestSupport.h"
#include "ui/BrowseFolderDlg.h"

using namespace quillmere;

class BrowseFolderDlgTest : public QObject {
    Q_OBJECT

private slots:
    void PreselectsOnlyAnExistingFolder_data();
    void PreselectsOnlyAnExistingFolder();
};

void BrowseFolderDlgTest::PreselectsOnlyAnExistingFolder_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("chooses");

    QTest::newRow("existing folder, chosen") << true << true;
    QTest::newRow("existing folder, cancelled") << true << false;
    QTest::newRow("missing folder, chosen") << false << true;
    // A missing start folder is dropped even when nothing is chosen.
    QTest::newRow("missing folder, cancelled") << false << false;
}

void BrowseFolderDlgTest::PreselectsOnlyAnExistingFolder()
{
    QFETCH(bool, exists);
    QFETCH(bool, chooses);

    QTemporaryDir temp;
    const QString start = exists ? temp.path() : temp.filePath(QStringLiteral("missing"));
    // This folder is not created: the chooser hands back the answer as it stands.
    const QString picked = QDir::toNativeSeparators(temp.filePath(QStringLiteral("picked")));
    ScriptedDialogs dialogs;
    // With no answer queued, the scripted dialog counts as cancelled.
    if (chooses)
        dialogs.answers.push_back(picked);
    TBrowseFolderDlg chooser(nullptr, dialogs);

    // The argument goes in as the start folder and comes out as the result, so the original stays
    // in `start` for the comparison.
    QString folder = start;
    const bool chosen = chooser.Execute(QStringLiteral("Укажите папку"), {}, folder);

    QCOMPARE(chosen, chooses);
    // Cancelling keeps an existing start folder but empties a missing one.
    QCOMPARE(folder, chooses ? picked : (exists ? start : QString()));
    // A failed QCOMPARE leaves the test, so front() is not reached on an empty list.
    QCOMPARE(dialogs.seen.size(), std::size_t { 1 });
    const ScriptedDialogs::Seen& seen = dialogs.seen.front();
    QCOMPARE(seen.title, QStringLiteral("Укажите папку"));
    QCOMPARE(seen.fileMode, QFileDialog::Directory);
    QVERIFY(seen.dirsOnly);
    if (exists)
        QCOMPARE(seen.selected, QStringList { QDir(temp.path()).absolutePath() });
    else
        QVERIFY(seen.directory != QDir(temp.path()).absolutePath()); // nothing set up
}

QTEST_MAIN(BrowseFolderDlgTest)
#include "BrowseFolderDlgTest.moc"
