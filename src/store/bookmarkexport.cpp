/*
 * Streams the categories and their bookmarks as UTF-8 text, in HTML or CSV. save opens a QSaveFile
 * and hands it to write, which picks the writer and keeps the device's error text if it fails.
 * Both writers fetch the records one category at a time and check the stream's status only at the
 * end, so output may already be partly written when they report failure. Through save such a
 * partial result never replaces the existing file, because that happens only at commit.
 */
#include "store/bookmarkexport.h"

#include "store/bookmarkstore.h"
#include "store/database.h"

#include <QIODevice>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

// The order must match the row built in writeCsv: seven text columns, then the six that lifeFields
// returns.
const QStringList BookmarkExport::CsvColumns = { u"category"_s, u"title"_s, u"address"_s, u"domain"_s,
    u"keywords"_s, u"description"_s, u"note"_s, u"added"_s, u"last_opened"_s, u"visits"_s, u"favourite"_s,
    u"last_checked"_s, u"dead"_s };

namespace {

QStringList categories(Database &db)
{
    QStringList names;
    for (RecordSet list = db.tables(); !list.atEnd(); list.next())
        names << list.field(0).stringValue();
    return names;
}

// A field as RFC 4180 wants it: in double quotes, each one doubled, when it holds a comma, a quote
// or a line break.
QString csvField(const QString &text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    // Quotes are doubled before the outer pair is added, or that pair would be doubled too. The
    // text say "hi" becomes "say ""hi""".
    QString quoted = text;
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

// Text inside an element or an attribute value: the characters that would end either are escaped.
QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString isoTime(const QDateTime &when)
{
    // Converted to UTC first, so noon at two hours ahead of UTC is written as 10:00:00Z.
    return when.isValid() ? when.toUTC().toString(Qt::ISODate) : QString();
}

// The times a browser's bookmark file keeps, in seconds since 1970, each only when it is known.
QString timeAttributes(const BookmarkLife &life)
{
    QString attributes;
    const std::pair<const char *, QDateTime> times[]
        = { { "ADD_DATE", life.created }, { "LAST_VISIT", life.accessed }, { "LAST_MODIFIED", life.checked } };
    // Each attribute starts with a space, so the result can directly follow the closing quote of
    // HREF, and an empty result leaves no gap. A creation time one minute into 1970 UTC gives
    // ADD_DATE="60".
    for (const auto &[name, when] : times)
        if (when.isValid())
            attributes += u" %1=\"%2\""_s.arg(QLatin1StringView(name)).arg(when.toSecsSinceEpoch());
    return attributes;
}

} // namespace

QStringList BookmarkExport::lifeFields(const BookmarkLife &life)
{
    // Visits and favourite always have text, even for a bookmark never opened: "0" and "false" are
    // values, not gaps.
    return { isoTime(life.created), isoTime(life.accessed), QString::number(life.visits),
        life.favourite ? u"true"_s : u"false"_s, isoTime(life.checked), life.deadReason };
}

BookmarkExport::BookmarkExport(Database &db)
    : m_db(db)
{
}

bool BookmarkExport::write(Format format, QIODevice &device)
{
    const bool written = format == Format::Html ? writeHtml(device) : writeCsv(device);
    // Set only on failure; a success leaves an older message in place, which save clears itself.
    if (!written)
        m_errorMessage = device.errorString();
    return written;
}

bool BookmarkExport::writeHtml(QIODevice &device)
{
    QTextStream out(&device);
    out.setEncoding(QStringConverter::Utf8);
    out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
           "<TITLE>Bookmarks</TITLE>\n"
           "<H1>Bookmarks</H1>\n"
           "<DL><p>\n";
    BookmarkStore store(m_db, {});
    for (const QString &category : categories(m_db)) {
        out << "    <DT><H3>" << escaped(category) << "</H3>\n    <DL><p>\n";
        for (const BookmarkDetails &bookmark : store.records(category)) {
            out << "        <DT><A HREF=\"" << escaped(bookmark.address) << "\"" << timeAttributes(bookmark.life) << ">"
                << escaped(bookmark.title) << "</A>\n";
            // The description is an optional line of its own after the link; keywords, note and
            // visits have no place in this form.
            if (!bookmark.description.isEmpty())
                out << "        <DD>" << escaped(bookmark.description) << "\n";
        }
        out << "    </DL><p>\n";
    }
    out << "</DL><p>\n";
    // The stream holds text back in its own buffer. Without the flush, a failure while writing the
    // last part would not show in the status.
    out.flush();
    return out.status() == QTextStream::Ok;
}

bool BookmarkExport::writeCsv(QIODevice &device)
{
    QTextStream out(&device);
    out.setEncoding(QStringConverter::Utf8);
    out << CsvColumns.join(u',') << "\r\n";
    BookmarkStore store(m_db, {});
    for (const QString &category : categories(m_db)) {
        for (const BookmarkDetails &bookmark : store.records(category)) {
            // The category is repeated in every row, since CSV has no folders; a category without
            // bookmarks therefore leaves no trace here, while the HTML form keeps its heading.
            const QStringList fields = QStringList { category, bookmark.title, bookmark.address, bookmark.domain,
                                           bookmark.keywords, bookmark.description, bookmark.note }
                + lifeFields(bookmark.life);
            QStringList line;
            for (const QString &field : fields)
                line << csvField(field);
            out << line.join(u',') << "\r\n";
        }
    }
    out.flush();
    return out.status() == QTextStream::Ok;
}

bool BookmarkExport::save(Format format, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_errorMessage = file.errorString();
        return false;
    }
    if (!write(format, file)) {
        // write has already stored the error text. Cancelling discards the temporary file and
        // leaves an existing file at the path as it was.
        file.cancelWriting();
        return false;
    }
    // The finished file takes the place of the old one here, so this step can still fail after all
    // the text was written.
    if (!file.commit()) {
        m_errorMessage = file.errorString();
        return false;
    }
    m_errorMessage.clear();
    return true;
}
