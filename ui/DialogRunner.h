#pragma once

#include <optional>

#include <QString>

class QFileDialog;

namespace quillmere {

// Runs the window's file dialogs and folder chooser. Tests put their own in its place, so that
// no dialog waits for a person.
class DialogRunner {
public:
    virtual ~DialogRunner() = default;
    // Shows the dialog modally. The chosen file, or folder in Directory mode, as a native path;
    // nullopt when the user cancels or chooses nothing.
    virtual std::optional<QString> Run(QFileDialog& dialog) = 0;
};

// The one the program uses: the dialog's own modal loop.
class ModalDialogRunner final : public DialogRunner {
public:
    std::optional<QString> Run(QFileDialog& dialog) override;
};

} // namespace quillmere
