/*
 * Passes the URL on to QDesktopServices and reports nothing back.
 */
#include "ui/UrlOpener.h"

#include <QDesktopServices>

namespace quillmere {

void DesktopUrlOpener::Open(const QUrl& url) { QDesktopServices::openUrl(url); }

} // namespace quillmere
