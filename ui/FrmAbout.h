#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class TAbout_Frm;
}

namespace quillmere {

// The About window: the application's icon and one line of text, a fixed size and a fixed place
// on the screen, closed with its title bar's button.
class TAbout_Frm final : public QDialog {
    Q_OBJECT

public:
    explicit TAbout_Frm(QWidget* owner);
    ~TAbout_Frm() override;

private:
    std::unique_ptr<Ui::TAbout_Frm> m_ui;
};

} // namespace quillmere
