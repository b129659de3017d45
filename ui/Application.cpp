#include "ui/Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTranslator>

// Qt's resource initialiser must be called from the global namespace; the library is static,
// so nothing else would pull its resources in.
static void InitUiResources() { Q_INIT_RESOURCE(ui); }

namespace quillmere {

QIcon ApplicationIcon()
{
    InitUiResources();
    return QIcon(QStringLiteral(":/quillmere/quillmere.png"));
}

QIcon FolderIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(128, 96, 0), 1));
    painter.setBrush(QColor(224, 176, 40));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(7.5, 5.5);
    back.lineTo(13.5, 5.5);
    back.lineTo(13.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    painter.drawPath(back);
    painter.setBrush(QColor(255, 224, 96));
    QPainterPath front;
    front.moveTo(1.5, 13.5);
    front.lineTo(4.5, 7.5);
    front.lineTo(15.5, 7.5);
    front.lineTo(12.5, 13.5);
    front.closeSubpath();
    painter.drawPath(front);
    return QIcon(pixmap);
}

void SetUpApplication(QApplication& application)
{
    // The name, not the display name: Qt would append a display name to every window title,
    // and the captions are shown as they stand.
    application.setApplicationName(QStringLiteral("Квиллмер"));
    application.setDesktopFileName(QStringLiteral("quillmere"));
    application.setWindowIcon(ApplicationIcon());
    // Qt's own texts (the choosers, the message boxes' buttons) in Russian like the rest,
    // whatever the desktop's language. Without the translation they stay English.
    auto* translator = new QTranslator(&application);
    if (translator->load(
            QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

} // namespace quillmere
