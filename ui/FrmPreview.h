#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillmere {

class UrlOpener;

// The pages of the last run: a tree of the main sections and their pages, the selected page
// rendered, and buttons that open it in the desktop's browser or open its folder. It reads the
// page files again when shown, so what it shows is what is on disk.
class TPreview_Frm final : public QDialog {
    Q_OBJECT

public:
    // `pages` are full paths in the order the run wrote them; `opener` must outlive the window.
    TPreview_Frm(
        QWidget* owner, const QStringList& pages, const QString& folder, UrlOpener& opener);

    // The page shown now; "" when none is selected.
    QString CurrentPage() const;

private:
    void Fill(const QStringList& pages);
    void ShowPage(QTreeWidgetItem* item);
    void FollowLink(const QUrl& url);

    QString m_folder;
    UrlOpener& m_opener;
    QTreeWidget* TV_Pages;
    QTextBrowser* TB_Page;
};

// A page's text as its charset gives it: windows-1251 (what the program writes), UTF-8 or any
// other encoding Qt knows; Windows-1251 when the page names none.
QString DecodePage(const QByteArray& bytes);

// The title of a page, from its <title> element; "" when it has none.
QString PageTitle(const QString& html);

} // namespace quillmere
