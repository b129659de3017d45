#include "ui/DialogRunner.h"

#include <QDir>
#include <QFileDialog>

namespace quillmere {

std::optional<QString> ModalDialogRunner::Run(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.front());
}

} // namespace quillmere
