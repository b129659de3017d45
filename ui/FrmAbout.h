#pragma once

#include <memory>

#include <QDialog>

namespace Ui {
class TAbout_Frm;
}

namespace quillmere {

// The About window: the application's icon, one line of text, the version and an OK button;
// a fixed size, opened in the centre of its owner.
class TAbout_Frm final : public QDialog {
    Q_OBJECT

public:
    explicit TAbout_Frm(QWidget* owner);
    ~TAbout_Frm() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TAbout_Frm> m_ui;
};

} // namespace quillmere
