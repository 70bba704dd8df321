#include "cli/commands.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // A command-line tool has no use for GLib's main loop, and Qt's own dispatcher costs less for
    // each of the thousands of sockets an import opens and closes.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pellux-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLUX_VERSION));
    return runPelluxCli(QCoreApplication::arguments());
}
