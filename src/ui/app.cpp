#include "ui/app.h"

#include "app/additions.h"
#include "ui/appicon.h"

#include <QMessageBox>

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Pellux"));
    setApplicationVersion(QStringLiteral(PELLUX_VERSION));
    // The name of the installed desktop entry, so that the desktop matches windows to it.
    setDesktopFileName(QStringLiteral("org.pellux.Pellux"));
    setWindowIcon(applicationIcon());
    Additions::setAlertSink([](const QString &message) {
        QMessageBox box(QMessageBox::NoIcon, applicationName(), message, QMessageBox::Ok, activeWindow());
        box.exec();
    });
}

void App::Open()
{
    m_state.CheckLinks();
}
