#pragma once

#include <QObject>
#include <QString>

namespace quillmere {

class DialogRunner;

// The folder chooser. Holds no state of its own between uses.
class TBrowseFolderDlg final : public QObject {
    Q_OBJECT

public:
    // `runner` shows the dialog and must outlive the chooser.
    TBrowseFolderDlg(QWidget* owner, DialogRunner& runner);

    void SetRunner(DialogRunner& runner) { m_runner = &runner; }

    // Lets the user pick a folder under `title`, starting at `root` when not empty. On the way
    // in, `folder` is preselected when it is an existing directory; on the way out it holds the
    // chosen folder. False when cancelled: `folder` then keeps its incoming value, except that
    // a folder that does not exist has been emptied.
    bool Execute(const QString& title, const QString& root, QString& folder);

private:
    QWidget* m_owner;
    DialogRunner* m_runner;
};

} // namespace quillmere
