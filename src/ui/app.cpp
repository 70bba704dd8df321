#include "ui/app.h"

#include "app/additions.h"

#include <QMessageBox>

App::App(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Pellux"));
    setApplicationVersion(QStringLiteral(PELLUX_VERSION));
    Additions::setAlertSink([](const QString &message) {
        QMessageBox box(QMessageBox::NoIcon, applicationName(), message, QMessageBox::Ok, activeWindow());
        box.exec();
    });
}

void App::Open()
{
    m_state.CheckLinks();
}
