#include "cli/commands.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("pellux-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLUX_VERSION));
    return runPelluxCli(QCoreApplication::arguments());
}
