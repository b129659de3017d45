#include "ui/DialogRunner.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>

namespace quillmere {

namespace {

// The name field's completion list is a window of its own: a name typed and taken with Enter
// closes the dialog but would leave the list standing over the main window until a click.
void HideCompletionLists(const QFileDialog& dialog)
{
    for (const QCompleter* completer : dialog.findChildren<QCompleter*>())
        if (completer->popup()->isVisible())
            completer->popup()->hide();
}

} // namespace

std::optional<QString> ModalDialogRunner::Run(QFileDialog& dialog)
{
    const int result = dialog.exec();
    HideCompletionLists(dialog);
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.front());
}

} // namespace quillmere
