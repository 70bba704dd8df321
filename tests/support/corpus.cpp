#include "support/corpus.h"

namespace {
// The environment can point elsewhere; by default the folders of the source tree are used.
QString under(const char *variable, const char *fallback, const QString &sub)
{
    const QString base = qEnvironmentVariable(variable, QString::fromUtf8(fallback));
    return sub.isEmpty() ? base : base + QLatin1Char('/') + sub;
}
} // namespace

QString corpusDir(const QString &sub)
{
    return under("PELLUX_CORPUS", PELLUX_CORPUS_DEFAULT, sub);
}

QString testDataDir(const QString &sub)
{
    return under("PELLUX_TEST_DATA", PELLUX_TEST_DATA_DEFAULT, sub);
}
