#include "import/safariimport.h"

#include "plist/plist.h"
#include "plist/plistdict.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString children = u"Children"_s;

// The text of a string entry, or nothing: a foreign file may hold any type under any key, and
// reading it as a string would report a type error to the user.
QString stringEntry(plistDict &node, const QString &key)
{
    return node.GetType(key) == u"string"_s ? node.GetString(key) : QString();
}

// The array under "Children", or none when the node has no such array.
plistDict *childArray(plistDict &node)
{
    return node.GetType(children) == u"array"_s ? node.child(children) : nullptr;
}

plistDict *element(plistDict &array, int i)
{
    return array.GetType(QString::number(i)) == u"dict"_s ? array.index(i) : nullptr;
}

bool isFeed(const QString &address)
{
    return address.left(7).compare(u"feed://"_s, Qt::CaseInsensitive) == 0;
}

} // namespace

QString SafariImport::defaultFile()
{
    return QDir::homePath() + u"/Library/Safari/Bookmarks.plist"_s;
}

SafariImport::SafariImport(const QString &file)
    : m_xImport(std::make_unique<plist>(file))
{
    m_readable = !m_xImport->error;
    m_errorMessage = m_xImport->errorMessage;
    plistDict *collections = childArray(*m_xImport->root);
    for (int i = 0; collections && i < collections->count(); ++i) {
        plistDict *entry = element(*collections, i);
        m_collection.append(entry ? stringEntry(*entry, u"Title"_s) : QString());
    }
}

SafariImport::~SafariImport()
{
    m_xImport->Cleanup();
}

bool SafariImport::hasBookmarks(int collection) const
{
    plistDict *collections = childArray(*m_xImport->root);
    plistDict *entry = collections ? element(*collections, collection) : nullptr;
    return entry && childArray(*entry);
}

QStringList SafariImport::addresses(int collection) const
{
    QStringList result;
    plistDict *collections = childArray(*m_xImport->root);
    plistDict *entry = collections ? element(*collections, collection) : nullptr;
    plistDict *bookmarks = entry ? childArray(*entry) : nullptr;
    for (int k = 0; bookmarks && k < bookmarks->count(); ++k) {
        plistDict *bookmark = element(*bookmarks, k);
        const QString address = bookmark ? stringEntry(*bookmark, u"URLString"_s) : QString();
        if (!address.isEmpty() && !isFeed(address))
            result.append(address);
    }
    return result;
}

int SafariImport::Import(const QList<bool> &checked, const Initializer &initialize, const Downloader &download)
{
    int queued = 0;
    for (int i = 0; i < m_collection.size() && i < checked.size(); ++i) {
        if (!checked[i] || !hasBookmarks(i))
            continue;
        m_collection[i] = initialize(m_collection[i]);
        const QStringList bookmarks = addresses(i);
        for (const QString &address : bookmarks)
            download(address, m_collection[i]);
        queued += int(bookmarks.size());
    }
    return queued;
}
