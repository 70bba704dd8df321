#pragma once

#include <QString>

// Folders that tests read fixtures from: the shared real-world corpus and our own tests/data.
QString corpusDir(const QString &sub = {});
QString testDataDir(const QString &sub = {});
