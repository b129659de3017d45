// How responsive the main window stays while it converts a large price list: on Qt's offscreen
// platform the window runs one conversion of WORKBOOK from its menu, with the settings of a new
// project, while a 10 ms timer on the GUI thread records the longest gap between its ticks. It is
// not a test: it asserts nothing and ctest does not run it.
// Usage: window-gap WORKBOOK [SHEET]
#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/Frm_Properties.h"
#include "ui/MemoEdit.h"

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window-gap WORKBOOK [SHEET]\n");
        return 2;
    }
    QTemporaryDir pages;
    quillmere::TProperties_frm window;
    window.show();
    window.findChild<QAction*>(QStringLiteral("MItem_FileNewPrg"))->trigger();
    const auto field = [&window](const char* name) {
        return window.findChild<quillmere::MemoEdit*>(QString::fromLatin1(name));
    };
    field("E_ExcellFileName")->setPlainText(QString::fromLocal8Bit(argv[1]));
    field("E_ExcellSheetName")
        ->setPlainText(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Sheet1"));
    field("E_OutDirName")->setPlainText(pages.path());

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 worstGap = 0;
    qint64 reported = -1;
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
        ++ticks;
    });
    // The result box is answered as soon as it is up; its text is printed.
    QTimer answer;
    answer.setInterval(20);
    QString result;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (reported < 0) {
                reported = clock.elapsed();
                result = box->text() + u' ' + box->informativeText().replace(u'\n', u' ');
            }
            box->accept();
        }
    });
    clock.start();
    tick.start();
    answer.start();
    window.findChild<QAction*>(QStringLiteral("MItem_FileRunFull"))->trigger();
    std::printf("result: %s\n", qPrintable(result));
    std::printf("run from the menu to the result box: %lld ms\n", static_cast<long long>(reported));
    std::printf("timer ticks: %d, longest gap between two: %lld ms\n", ticks,
        static_cast<long long>(worstGap));
    return 0;
}
