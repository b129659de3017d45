/*
 * Fills the generated form with the icon and the compiled-in version, and centres itself over its
 * owner when the program shows it.
 */
#include "ui/FrmAbout.h"

#include <QDialogButtonBox>
#include <QShowEvent>

#include "ui/Application.h"
#include "ui_FrmAbout.h"

namespace quillmere {

TAbout_Frm::TAbout_Frm(QWidget* owner)
    : QDialog(owner,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
            | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_ui(std::make_unique<Ui::TAbout_Frm>())
{
    m_ui->setupUi(this);
    m_ui->Im_Logo->setPixmap(ApplicationIcon().pixmap(32, 32));
    m_ui->L_Version->setText(QStringLiteral("Версия %1").arg(QStringLiteral(QUILLMERE_VERSION)));
    connect(m_ui->BtnOk, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // 443 x 82 is a minimum: a larger size hint wins, so longer text still fits.
    setFixedSize(sizeHint().expandedTo(QSize(443, 82)));
}

TAbout_Frm::~TAbout_Frm() = default;

void TAbout_Frm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; the
    // window then stays where the user left it.
    if (event->spontaneous())
        return;
    if (QWidget* owner = parentWidget()) {
        const QRect frame = frameGeometry();
        move(owner->frameGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
}

} // namespace quillmere
