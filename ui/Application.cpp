#include "ui/Application.h"

#include <QApplication>

// Qt's resource initialiser must be called from the global namespace; the library is static,
// so nothing else would pull its resources in.
static void InitUiResources() { Q_INIT_RESOURCE(ui); }

namespace quillmere {

QIcon ApplicationIcon()
{
    InitUiResources();
    return QIcon(QStringLiteral(":/quillmere/quillmere.png"));
}

void SetUpApplication(QApplication& application)
{
    // The name, not the display name: Qt would append a display name to every window title,
    // and the captions are shown as they stand.
    application.setApplicationName(QStringLiteral("Квиллмер"));
    application.setDesktopFileName(QStringLiteral("quillmere"));
    application.setWindowIcon(ApplicationIcon());
}

} // namespace quillmere
