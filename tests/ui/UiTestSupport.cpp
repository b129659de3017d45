/*
 * Answers the dialogs and modal windows that come up while a test runs, so that none of them waits
 * for a person. File dialogs take their answer from a queue without being shown. Other modal
 * windows are found by a polling timer, which goes on firing inside the nested event loop of the
 * window that blocks the test. Both ways record what was shown before answering it.
 */
#include "UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>

namespace quillmere {

std::optional<QString> ScriptedDialogs::Run(QFileDialog& dialog)
{
    // Recorded before the queue is looked at, so a cancelled dialog is kept too.
    seen.push_back({ dialog.windowTitle(), dialog.selectedNameFilter(), dialog.fileMode(),
        dialog.acceptMode(), dialog.testOption(QFileDialog::ShowDirsOnly),
        dialog.directory().absolutePath(), dialog.selectedFiles(), dialog.defaultSuffix(),
        !dialog.testOption(QFileDialog::DontConfirmOverwrite) });
    if (answers.empty())
        return std::nullopt;
    const QString answer = answers.front();
    answers.pop_front();
    // A null string uses up its turn; an empty but non-null one is returned as an answer.
    if (answer.isNull())
        return std::nullopt;
    return answer;
}

ModalCloser::ModalCloser(int holdMs)
    : m_holdMs(holdMs)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalCloser::Poll);
    m_timer.start();
}

void ModalCloser::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // Only the boxes and windows a command opens; the progress window closes itself.
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box && modal->inherits("quillmere::TWhate_Frm"))
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (modal != m_current) {
        m_current = modal;
        m_since = now;
        Seen entry;
        entry.className = QString::fromLatin1(modal->metaObject()->className());
        entry.title = modal->windowTitle();
        if (box) {
            entry.text = box->text();
            entry.details = box->detailedText();
            entry.informative = box->informativeText();
            for (QAbstractButton* button : box->buttons())
                entry.buttons << button->text();
            entry.icon = box->icon();
        }
        if (QWidget* owner = modal->parentWidget())
            entry.ownerClass = QString::fromLatin1(owner->metaObject()->className());
        entry.owner = modal->parentWidget();
        entry.centre = modal->frameGeometry().center();
        seen.push_back(entry);
    }
    // With a hold of 0 the window is answered in the same poll that recorded it; with 50, about
    // three polls later.
    if (now - m_since < m_holdMs)
        return;
    // Forgotten before it is answered, so that a later window is recorded anew even if it has the
    // same address.
    m_current = nullptr;
    if (box && !buttons.empty()) {
        const QString wanted = buttons.front();
        buttons.pop_front();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == wanted) {
                button->click();
                return;
            }
        }
        // The unmatched text has already left the queue, and the box is accepted below so that the
        // test does not hang.
        qWarning("no button %s in the box", qPrintable(wanted));
    }
    if (box)
        box->accept();
    else
        modal->close();
}

} // namespace quillmere
