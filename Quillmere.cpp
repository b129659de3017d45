// The desktop program: one main window and the event loop until it closes. It takes no
// command-line arguments.
#include <QApplication>

#include "ui/Application.h"
#include "ui/Frm_Properties.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    quillmere::SetUpApplication(application);
    quillmere::TProperties_frm Properties_frm;
    Properties_frm.show();
    return QApplication::exec();
}
