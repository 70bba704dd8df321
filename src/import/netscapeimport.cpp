#include "import/netscapeimport.h"

#include "import/bookmarktree.h"
#include "store/sqliteconnection.h"
#include "web/httptags.h"
#include "web/pagetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::Literals::StringLiterals;

namespace {

QString cleanText(const QString &text)
{
    return ParseHTML(text).simplified();
}

// The value of one attribute of a tag (name matched ignoring case), entities decoded.
QString attribute(QStringView attributes, QStringView wanted)
{
    qsizetype i = 0;
    const qsizetype n = attributes.size();
    while (i < n) {
        while (i < n && (attributes[i].isSpace() || attributes[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && !attributes[i].isSpace() && attributes[i] != u'=')
            ++i;
        const QStringView name = attributes.mid(nameStart, i - nameStart);
        while (i < n && attributes[i].isSpace())
            ++i;
        if (i >= n || attributes[i] != u'=') {
            if (name.isEmpty())
                ++i;
            continue;
        }
        ++i;
        while (i < n && attributes[i].isSpace())
            ++i;
        qsizetype valueStart = i;
        qsizetype valueEnd;
        if (i < n && (attributes[i] == u'"' || attributes[i] == u'\'')) {
            const qsizetype close = attributes.indexOf(attributes[i], i + 1);
            valueStart = i + 1;
            valueEnd = close < 0 ? n : close;
            i = valueEnd + 1;
        } else {
            while (i < n && !attributes[i].isSpace())
                ++i;
            valueEnd = i;
        }
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return ParseHTML(attributes.mid(valueStart, valueEnd - valueStart).toString()).trimmed();
    }
    return {};
}

// Where a tag that starts at text[start] (a '<') ends: the '>' outside quoted attribute values.
// A quote left open would hide the rest of the file; no address or title of a bookmark file spans
// lines, so a quoted value that reaches a line break was never closed, and the first '>' ends the tag.
qsizetype tagEnd(QStringView text, qsizetype start)
{
    QChar quote;
    QChar previous;
    for (qsizetype k = start + 1; k < text.size(); ++k) {
        const QChar c = text[k];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == u'\n')
                break;
        } else if ((c == u'"' || c == u'\'') && previous == u'=') {
            quote = c;
        } else if (c == u'>') {
            return k;
        }
        if (!c.isSpace())
            previous = c;
    }
    return text.indexOf(u'>', start);
}

// Reads the nested lists of a bookmark file. Top-level headings (<H3> in the outermost list) open
// a collection; links deeper down belong to the collection opened last, links in the outermost
// list to none. A heading inside a collection names the list that follows it: its links keep the
// path of such names. A link's text is its title, and a <DD> right after it its comment.
class BookmarkFileReader {
public:
    struct Folder {
        QString title;
        QList<ImportedBookmark> bookmarks;
    };

    void read(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype open = text.indexOf(u'<', i);
            if (open < 0) {
                m_captured += text.mid(i);
                break;
            }
            m_captured += text.mid(i, open - i);
            if (text.mid(open, 4) == u"<!--") {
                const qsizetype close = text.indexOf(u"-->", open + 4);
                i = close < 0 ? text.size() : close + 3;
                continue;
            }
            qsizetype j = open + 1;
            const bool closing = j < text.size() && text[j] == u'/';
            if (closing)
                ++j;
            const qsizetype nameStart = j;
            while (j < text.size() && text[j].isLetterOrNumber())
                ++j;
            const QString name = text.mid(nameStart, j - nameStart).toString().toLower();
            const qsizetype end = tagEnd(text, open);
            if (name.isEmpty() && !(j < text.size() && (text[j] == u'!' || text[j] == u'?'))) {
                m_captured += u'<'; // a "<" that starts no tag is text
                i = open + 1;
                continue;
            }
            i = end < 0 ? text.size() : end + 1;
            if (!name.isEmpty())
                tag(name, closing, text.mid(j, (end < 0 ? text.size() : end) - j));
        }
    }

    QString heading;
    QList<ImportedBookmark> loose;
    QList<Folder> folders;
    bool sawList = false;

private:
    enum class Capture { None, Heading, Folder, Title, Comment };
    // Where the last link went: the index of its collection, or one of these.
    static constexpr int NoLink = -2;
    static constexpr int LooseLink = -1;

    void tag(const QString &name, bool closing, QStringView attributes)
    {
        if (name == u"h1" || name == u"h3") {
            finishCapture();
            m_link = NoLink;
            if (!closing)
                startCapture(name == u"h1" ? Capture::Heading : Capture::Folder);
            return;
        }
        if (name == u"dl" || name == u"dt" || name == u"dd" || name == u"a")
            finishCapture(); // a heading left open ends where the structure goes on
        if (name == u"dl" || name == u"dt")
            m_link = NoLink; // a comment belongs to the link right before it
        if (name == u"dl") {
            sawList = true;
            if (closing)
                closeList();
            else
                openList();
        } else if (name == u"a" && !closing) {
            addLink(attributes);
        } else if (name == u"dd" && !closing && m_link != NoLink) {
            startCapture(Capture::Comment);
        }
    }

    void addLink(QStringView attributes)
    {
        m_pendingFolder.clear();
        m_link = NoLink;
        const QString address = attribute(attributes, u"href");
        if (!isWebAddress(address))
            return;
        static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
        const ImportedBookmark bookmark { address, folderPath(m_subfolders), {},
            fileTime(attribute(attributes, u"add_date").toLongLong(), 1, epoch), attribute(attributes, u"tags") };
        if (m_depth >= 2 && m_current >= 0) {
            folders[m_current].bookmarks << bookmark;
            m_link = m_current;
        } else {
            loose << bookmark;
            m_link = LooseLink;
        }
        startCapture(Capture::Title);
    }

    ImportedBookmark &lastLink() { return (m_link == LooseLink ? loose : folders[m_link].bookmarks).last(); }

    // A list below a collection's own is a subfolder, named by the heading before it.
    void openList()
    {
        if (++m_depth >= 3)
            m_subfolders << folderName(m_pendingFolder);
        m_pendingFolder.clear();
    }

    void closeList()
    {
        m_depth = qMax(0, m_depth - 1);
        if (m_depth <= 1)
            m_current = -1;
        // Unbalanced lists in a damaged file must not leave names of folders already closed.
        while (m_subfolders.size() > qMax(0, m_depth - 2))
            m_subfolders.removeLast();
        m_pendingFolder.clear();
    }

    void startCapture(Capture capture)
    {
        m_capture = capture;
        m_captured.clear();
        m_captureDepth = m_depth;
    }

    void finishCapture()
    {
        if (m_capture == Capture::Heading) {
            heading = cleanText(m_captured);
        } else if (m_capture == Capture::Folder && m_captureDepth <= 1) {
            folders.append({ folderName(cleanText(m_captured)), {} });
            m_current = int(folders.size()) - 1;
        } else if (m_capture == Capture::Folder) {
            m_pendingFolder = cleanText(m_captured);
        } else if (m_capture == Capture::Title) {
            lastLink().title = cleanText(m_captured);
        } else if (m_capture == Capture::Comment) {
            lastLink().description = cleanText(m_captured);
        }
        m_capture = Capture::None;
        m_captured.clear();
    }

    int m_depth = 0;
    int m_current = -1;
    int m_link = NoLink;
    QStringList m_subfolders; // the names of the lists open below the current collection's
    QString m_pendingFolder; // a heading inside a collection, waiting for its list
    Capture m_capture = Capture::None;
    int m_captureDepth = 0;
    QString m_captured;
};

struct Place {
    qint64 id;
    int type; // 1 bookmark, 2 folder, 3 separator
    QString title;
    QString address;
    qint64 added; // microseconds since 1970
};

// The bookmarks among places and inside their folders. Each folder is entered once: a damaged file
// may name a folder as its own ancestor.
QList<ImportedBookmark> collectPlaces(const QHash<qint64, QList<Place>> &children, const QList<Place> &places)
{
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    QSet<qint64> entered;
    return collectBookmarks(places, [&](const Place &place) {
        TreeEntry<Place> entry;
        if (place.type == 1)
            entry = { place.address, false, place.title, {}, fileTime(place.added, 1'000'000, epoch) };
        if (place.type == 2 && !entered.contains(place.id)) {
            entered.insert(place.id);
            entry = { {}, true, place.title, children.value(place.id) };
        }
        return entry;
    });
}

} // namespace

QString NetscapeImport::firefoxPlaces()
{
    return lastUsedProfileFile({ QDir::homePath() + u"/.mozilla/firefox"_s }, u"places.sqlite"_s);
}

NetscapeImport::NetscapeImport(const QString &file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        m_errorMessage = input.errorString();
        return;
    }
    const QByteArray start = input.peek(16);
    if (start == QByteArrayView("SQLite format 3\0", 16)) {
        input.close();
        readPlaces(file);
    } else {
        readHtml(input.readAll());
    }
}

NetscapeImport NetscapeImport::fromHtml(const QByteArray &html)
{
    NetscapeImport import;
    import.readHtml(html);
    return import;
}

void NetscapeImport::add(const QString &title, const QList<ImportedBookmark> &bookmarks)
{
    m_collection << title;
    m_bookmarks << bookmarks;
}

void NetscapeImport::readHtml(const QByteArray &bytes)
{
    BookmarkFileReader reader;
    reader.read(decodePage(bytes, {}));
    m_readable = reader.sawList || !reader.loose.isEmpty();
    if (!m_readable) {
        m_errorMessage = u"The file holds no bookmarks."_s;
        return;
    }
    if (!reader.loose.isEmpty())
        add(reader.heading.isEmpty() ? u"Bookmarks"_s : reader.heading, reader.loose);
    for (const BookmarkFileReader::Folder &folder : std::as_const(reader.folders))
        add(folder.title, folder.bookmarks);
}

void NetscapeImport::readPlaces(const QString &file)
{
    // The browser may be writing the file: its newest changes wait in the journal beside it.
    QTemporaryDir copy;
    const QString places = copy.filePath(u"places.sqlite"_s);
    if (!copy.isValid() || !QFile::copy(file, places)) {
        m_errorMessage = u"Could not copy %1."_s.arg(QDir::toNativeSeparators(file));
        return;
    }
    if (QFileInfo::exists(file + u"-wal"_s))
        QFile::copy(file + u"-wal"_s, places + u"-wal"_s);

    SqliteConnection connection(places);
    QSqlQuery query = connection.query();
    if (!connection.isOpen()
        || !query.exec(u"SELECT b.id, b.parent, b.type, b.title, p.url, b.dateAdded FROM moz_bookmarks b "
                       "LEFT JOIN moz_places p ON p.id = b.fk ORDER BY b.parent, b.position"_s)) {
        m_errorMessage = u"The file is no Firefox bookmark database."_s;
        return;
    }
    QHash<qint64, QList<Place>> children;
    QHash<QString, qint64> roots;
    while (query.next()) {
        const qint64 parent = query.value(1).toLongLong();
        children[parent].append({ query.value(0).toLongLong(), query.value(2).toInt(), query.value(3).toString(),
            query.value(4).toString(), query.value(5).toLongLong() });
    }
    QSqlQuery rootQuery = connection.query();
    rootQuery.exec(u"SELECT guid, id FROM moz_bookmarks WHERE parent = (SELECT id FROM moz_bookmarks "
                   "WHERE guid = 'root________')"_s);
    while (rootQuery.next())
        roots.insert(rootQuery.value(0).toString(), rootQuery.value(1).toLongLong());
    query.finish();
    rootQuery.finish();

    m_readable = true;
    const std::pair<const char *, QString> rootNames[] = {
        { "toolbar_____", u"Bookmarks Toolbar"_s },
        { "menu________", u"Bookmarks Menu"_s },
        { "unfiled_____", u"Other Bookmarks"_s },
        { "mobile______", u"Mobile Bookmarks"_s },
    };
    for (const auto &[guid, name] : rootNames) {
        const auto root = roots.constFind(QString::fromLatin1(guid));
        if (root == roots.cend())
            continue;
        QList<Place> loose;
        for (const Place &place : children.value(*root))
            if (place.type == 1)
                loose << place;
        if (const QList<ImportedBookmark> bookmarks = collectPlaces(children, loose); !bookmarks.isEmpty())
            add(name, bookmarks);
        for (const Place &place : children.value(*root))
            if (place.type == 2)
                add(folderName(place.title), collectPlaces(children, children.value(place.id)));
    }
}
