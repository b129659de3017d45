#include "ui/FrmAbout.h"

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
    setFixedSize(443, 82);
    // The same place on the screen wherever the main window is.
    move(282, 224);
}

TAbout_Frm::~TAbout_Frm() = default;

} // namespace quillmere
