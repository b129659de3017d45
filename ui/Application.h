#pragma once

#include <QIcon>

class QApplication;

namespace quillmere {

// The application's own 32 x 32 icon.
QIcon ApplicationIcon();

// The picture of the window's chooser buttons: an open yellow folder, 16 x 16. Qt greys it
// when disabled.
QIcon FolderIcon();

// The title the desktop shows for the program ("Квиллмер"), its desktop file, its icon and
// Qt's own texts in Russian.
void SetUpApplication(QApplication& application);

} // namespace quillmere
