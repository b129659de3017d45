#pragma once

#include <QUrl>

namespace quillmere {

// Hands a folder or a page to the desktop: the file manager, the default browser. Tests put
// their own in its place, so that they can see what would be opened.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void Open(const QUrl& url) = 0;
};

// The one the program uses: QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
public:
    void Open(const QUrl& url) override;
};

} // namespace quillmere
