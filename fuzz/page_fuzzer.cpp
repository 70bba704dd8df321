// Treats any bytes as a downloaded page: decodes them in their charset, scans the head for title,
// keywords and description, and decodes the character references of the whole text. An input that
// starts with a "Content-Type:" line has that line as its header.
#include "web/httptags.h"
#include "web/pagetext.h"

#include <QByteArray>

#include <cstdint>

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

    HTTPTags tags;
    const qsizetype row = tags.append();
    // A page cut off at the size bound decodes differently at its end, so both ways are read.
    const QString cut = decodePage(body, contentType, true);
    const QString page = decodePage(body, contentType, false);
    GetTags(page.trimmed(), row, tags);
    ParseHTML(cut);
    metaCharset(body);
    contentTypeCharset(contentType);
    return 0;
}
