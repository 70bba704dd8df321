// Loads any bytes as a property-list file (binary ones through the conversion to XML), then writes
// the tree the reader built and searches it, as saving, the settings window and the import do.
#include "plist/plist.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdint>

using namespace Qt::Literals::StringLiterals;

namespace {
QTemporaryDir *scratch = nullptr;
}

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
    // The reader takes a path; one file is rewritten for every input.
    const QString path = scratch->filePath(u"input.plist"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qsizetype(size));
    file.close();

    plist document(path);
    if (!document.error) {
        document.Find(u"a"_s);
        document.FindNext(u"a"_s);
        // The text Save would write, kept in memory: the disk adds nothing but time.
        QByteArray text;
        QTextStream out(&text);
        document.root->Write(out, 1);
    }
    return 0;
}
