#pragma once

#include <deque>
#include <optional>
#include <vector>

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

#include "ui/DialogRunner.h"

namespace quillmere {

// Answers the window's dialogs from a script, in order, and keeps what each looked like when it
// came up. A null answer, or none left, cancels.
class ScriptedDialogs final : public DialogRunner {
public:
    struct Seen {
        QString title;
        QString nameFilter;
        QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
        QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
        bool dirsOnly = false;
        QString directory;
        QStringList selected; // what accepting at once would give
        QString defaultSuffix;
        bool confirmsOverwrite = true;
    };

    std::optional<QString> Run(QFileDialog& dialog) override;

    std::deque<QString> answers;
    std::vector<Seen> seen;
};

// Accepts every modal window that comes up (message boxes, the About window) and keeps what it
// showed, so that no test waits for a person. `holdMs` keeps each one up that long first. A
// message box is answered with the next of `buttons` (a button's text) while there are any.
class ModalCloser final : public QObject {
    Q_OBJECT

public:
    struct Seen {
        QString className;
        QString text;
        QString title;
        QString details;
        QString informative; // the line below the message
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString ownerClass; // "" for a box without an owner window
        const QWidget* owner = nullptr;
        QPoint centre; // of the frame, as it came up
    };

    explicit ModalCloser(int holdMs = 0);

    std::vector<Seen> seen;
    std::deque<QString> buttons;

private:
    void Poll();

    QTimer m_timer;
    int m_holdMs;
    QWidget* m_current = nullptr;
    qint64 m_since = 0;
};

} // namespace quillmere
