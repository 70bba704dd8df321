// Loads any bytes as a property-list file (binary ones through the conversion to XML), searches the
// tree the reader built, and checks that saving and reading again come to rest at once.
#include "plist/plist.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

QTemporaryDir *scratch = nullptr;

QString writeFile(const QString &name, const char *data, qsizetype size)
{
    // The reader takes a path; the same files are rewritten for every input.
    const QString path = scratch->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(data, size);
    return path;
}

// The text Save writes, kept in memory: the disk adds nothing but time.
QByteArray documentText(const plist &document)
{
    QByteArray text;
    QTextStream out(&text);
    for (const QString &line : document.headers)
        out << line << '\n';
    document.root->Write(out, 1);
    out << "</dict>\n</plist>\n";
    out.flush();
    return text;
}

// The text of the document read from text; null when it does not read as a property list.
QByteArray readBackText(const QByteArray &text)
{
    const QString path = writeFile(u"written.plist"_s, text.constData(), text.size());
    const plist document(path);
    return document.error ? QByteArray() : documentText(document);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    scratch = &dir;
    plist::setMessagePresenter([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = writeFile(u"input.plist"_s, reinterpret_cast<const char *>(data), qsizetype(size));
    if (path.isEmpty())
        return 0;
    plist document(path);
    if (document.error)
        return 0;
    document.Find(u"a"_s);
    document.FindNext(u"a"_s);

    // A damaged file may hold what no writer makes (an element named "a<b"), so its first text need
    // not read back exactly; from then on, saving and reading again must change nothing.
    const QByteArray first = documentText(document);
    const QByteArray written = readBackText(first);
    const QByteArray rewritten = readBackText(written);
    if (written.isNull() || rewritten != written) {
        fprintf(stderr, "written:\n");
        fwrite(written.constData(), 1, size_t(written.size()), stderr);
        fprintf(stderr, "\nread back and written again:\n");
        fwrite(rewritten.constData(), 1, size_t(rewritten.size()), stderr);
        std::abort();
    }
    return 0;
}
