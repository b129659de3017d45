// Renders the windows to PNG files, so that their layout can be looked at without a desktop:
// the main window on each of its four pages, its two menus, the progress window and the About
// window. Usage: render-screens <folder>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>

#include "ui/Application.h"
#include "ui/FrmAbout.h"
#include "ui/FrmPreview.h"
#include "ui/Frm_Properties.h"
#include "ui/Frm_Wate.h"

namespace {

// Stands in for the main window; the progress window is only drawn, never ticks into it.
class NoSteps final : public quillmere::ConversionSteps {
public:
    quillmere::ErrorCode ValidateParameters() override { return quillmere::ErrorCode::Success; }
    std::string ValidationMessage(quillmere::ErrorCode) override { return {}; }
    QString OutputFolder() override { return {}; }
    quillmere::ErrorCode RunConversion(const quillmere::RunObserver&) override
    {
        return quillmere::ErrorCode::Success;
    }
    void RunDone(const quillmere::RunReport&, quillmere::RunFollowUp) override { }
};

class NoOpener final : public quillmere::UrlOpener {
public:
    void Open(const QUrl&) override { }
};

bool Save(QWidget& widget, const QDir& folder, const QString& name)
{
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    const bool saved = widget.grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    return saved;
}

// The window as it starts, then a new project on each of its pages, and its site group.
bool SavePages(quillmere::TProperties_frm& window, const QDir& folder)
{
    bool ok = true;
    window.show();
    QApplication::processEvents();
    ok &= Save(window, folder, QStringLiteral("0-start"));

    window.findChild<QAction*>(QStringLiteral("MItem_FileNewPrg"))->trigger();
    window.findChild<QAction*>(QStringLiteral("MItem_ViewFull"))->trigger();
    auto* pages = window.findChild<QTabWidget*>(QStringLiteral("PrgFileFull_PC"));
    for (int index = 0; index < pages->count(); ++index) {
        pages->setCurrentIndex(index); // as the user's tab click: the height follows
        QApplication::processEvents();
        ok &= Save(window, folder,
            QStringLiteral("%1-%2").arg(index + 1).arg(pages->widget(index)->objectName()));
    }
    // The site group sits low on its page: scrolled into view, as the user scrolls to it.
    pages->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("TS_CommonParameters")));
    QApplication::processEvents();
    if (auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("CommonParameters_Scroll")))
        scroll->ensureWidgetVisible(window.findChild<QWidget*>(QStringLiteral("GB_Site")));
    QApplication::processEvents();
    ok &= Save(window, folder, QStringLiteral("2-TS_CommonParameters-GB_Site"));
    return ok;
}

bool SaveMenus(quillmere::TProperties_frm& window, const QDir& folder)
{
    bool ok = true;
    for (const char* name : { "MItem_File", "MMItem_View", "MItem_View" }) {
        auto* menu = window.findChild<QMenu*>(QString::fromLatin1(name));
        menu->popup(window.mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        ok &= Save(*menu, folder, QStringLiteral("menu-%1").arg(QString::fromLatin1(name)));
        menu->hide();
    }
    return ok;
}

// The longest hint, as the user sees it when the pointer rests on the field.
bool SaveLongestHint(quillmere::TProperties_frm& window, const QDir& folder)
{
    bool ok = true;
    window.findChild<QTabWidget*>(QStringLiteral("PrgFileFull_PC"))->setCurrentIndex(1);
    QWidget* hinted = window.findChild<QWidget*>(QStringLiteral("E_TitleContent"));
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    QToolTip::showText(hinted->mapToGlobal(QPoint(10, 10)), hinted->toolTip(), hinted);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->inherits("QTipLabel") && top->isVisible())
            ok &= Save(*top, folder, QStringLiteral("hint-E_TitleContent"));
    }
    QToolTip::hideText();
    return ok;
}

// The preview of a small run: two sections, the first with two pages.
bool SavePreview(quillmere::TProperties_frm& window, const QDir& folder)
{
    QTemporaryDir pagesFolder;
    QStringList pageFiles;
    for (const char* name : { "mebel_1", "mebel_2", "tehnika_1" }) {
        const QString file = pagesFolder.filePath(QString::fromLatin1(name) + ".html");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        const QString title = name[0] == 'm' ? QStringLiteral("Мебель") : QStringLiteral("Техника");
        out.write(QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                 "<body><h2>%1</h2><table border=1><tr><th>№</th><th>Товар</th>"
                                 "<th>Цена</th></tr><tr><td>1</td><td>%1, образец</td>"
                                 "<td>1 200</td></tr></table></body></html>")
                      .arg(title)
                      .toUtf8());
        pageFiles << file;
    }
    NoOpener opener;
    quillmere::TPreview_Frm preview(&window, pageFiles, pagesFolder.path(), opener);
    preview.resize(700, 400);
    preview.show();
    QApplication::processEvents();
    return Save(preview, folder, QStringLiteral("preview"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    quillmere::SetUpApplication(application);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render-screens <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    quillmere::TProperties_frm window;
    bool ok = SavePages(window, folder);
    ok &= SaveMenus(window, folder);
    ok &= SaveLongestHint(window, folder);
    NoSteps steps;
    quillmere::TWhate_Frm progress(steps);
    ok &= Save(progress, folder, QStringLiteral("progress"));
    quillmere::TAbout_Frm about(&window);
    ok &= Save(about, folder, QStringLiteral("about"));
    ok &= SavePreview(window, folder);
    return ok ? 0 : 1;
}
