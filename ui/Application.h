#pragma once

#include <QIcon>

class QApplication;

namespace quillmere {

// The application's own 32 x 32 icon.
QIcon ApplicationIcon();

// The title the desktop shows for the program ("Квиллмер"), its desktop file and its icon.
void SetUpApplication(QApplication& application);

} // namespace quillmere
