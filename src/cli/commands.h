#pragma once

#include <QStringList>

// Exit codes of pellux-cli; scripts rely on them.
enum ExitCode { Success = 0, Failure = 1, BadUsage = 2 };

// Parses the command line (program, command, its arguments), starts Pellux up the way the window
// does, and runs the command. Usage errors and --help are answered before anything is started.
int runPelluxCli(const QStringList &arguments);
