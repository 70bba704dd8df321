// Treats any bytes as a downloaded page: decodes them in their charset, scans the head for title,
// keywords and description, and decodes the character references of the whole text. An input that
// starts with a "Content-Type:" line has that line as its header. The tags read straight from the
// bytes (of the head alone where that reads the same) must be those of the whole text; a
// difference aborts.
#include "web/httptags.h"
#include "web/pagetext.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray contentType;
    static const QByteArray header = "Content-Type:";
    if (body.startsWith(header)) {
        const qsizetype end = body.indexOf('\n');
        contentType = body.mid(header.size(), end < 0 ? -1 : end - header.size());
        body = end < 0 ? QByteArray() : body.mid(end + 1);
    }

    // A page cut off at the size bound decodes differently at its end, so both ways are read.
    for (const bool cutOff : { false, true }) {
        const QString page = decodePage(body, contentType, cutOff);
        HTTPTags tags;
        const qsizetype fromText = tags.append();
        const qsizetype fromBytes = tags.append();
        GetTags(page.trimmed(), fromText, tags);
        GetPageTags(body, contentType, cutOff, fromBytes, tags);
        if (tags.Title.at(fromText) != tags.Title.at(fromBytes) || tags.Keywords.at(fromText) != tags.Keywords.at(fromBytes)
            || tags.Description.at(fromText) != tags.Description.at(fromBytes))
            std::abort();
        ParseHTML(page);
    }
    metaCharset(body);
    contentTypeCharset(contentType);
    return 0;
}
