/*
 * Asks for a directory through a QFileDialog built afresh for each request; the runner shows it,
 * and the caller's string is both starting point and result.
 */
#include "ui/BrowseFolderDlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include "ui/DialogRunner.h"

namespace quillmere {

TBrowseFolderDlg::TBrowseFolderDlg(QWidget* owner, DialogRunner& runner)
    : QObject(owner)
    , m_owner(owner)
    , m_runner(&runner)
{ }

bool TBrowseFolderDlg::Execute(const QString& title, const QString& root, QString& folder)
{
    // An empty path also fails this test, so from here a non-empty folder is one that exists.
    if (!QFileInfo(folder).isDir())
        folder.clear();

    QFileDialog dialog(m_owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // As a starting directory, root holds only until an existing folder overrides it below.
    if (!root.isEmpty()) {
        dialog.setSidebarUrls({ QUrl::fromLocalFile(root) });
        dialog.setDirectory(root);
    }
    if (!folder.isEmpty()) {
        // Opens inside the folder itself, so accepting at once gives it back unchanged.
        dialog.setDirectory(folder);
        dialog.selectFile(folder);
    }
    const std::optional<QString> chosen = m_runner->Run(dialog);
    if (!chosen)
        return false;
    folder = *chosen;
    return true;
}

} // namespace quillmere
