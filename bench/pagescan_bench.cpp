// The head scan of a downloaded page on the saved real-world pages: every page of the corpus once
// an iteration, already decoded, as the page step hands it over.
#include "benchmain.h"
#include "support/corpus.h"
#include "web/httptags.h"
#include "web/pagetext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

static QStringList corpusPages()
{
    QStringList pages;
    const QDir folder(corpusDir(u"html"_s));
    for (const QString &name : folder.entryList({ u"*.html"_s }, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            pages << decodePage(file.readAll(), QByteArray()).trimmed();
    }
    return pages;
}

static void scanCorpusPages(benchmark::State &state)
{
    const QStringList pages = corpusPages();
    if (pages.isEmpty()) {
        state.SkipWithError("no pages in the corpus folder");
        return;
    }
    qint64 characters = 0;
    for (const QString &page : pages)
        characters += page.size();
    for (auto _ : state) {
        HTTPTags tags;
        for (const QString &page : pages)
            GetTags(page, tags.append(), tags);
        benchmark::DoNotOptimize(tags.Title);
    }
    state.SetItemsProcessed(state.iterations() * pages.size());
    state.SetBytesProcessed(state.iterations() * characters * qint64(sizeof(QChar)));
}
BENCHMARK(scanCorpusPages)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
