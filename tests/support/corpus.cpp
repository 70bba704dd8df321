#include "support/corpus.h"

namespace {
QString under(const char *variable, const QString &sub)
{
    const QString base = qEnvironmentVariable(variable);
    return sub.isEmpty() ? base : base + QLatin1Char('/') + sub;
}
} // namespace

QString corpusDir(const QString &sub)
{
    return under("PELLUX_CORPUS", sub);
}

QString testDataDir(const QString &sub)
{
    return under("PELLUX_TEST_DATA", sub);
}
