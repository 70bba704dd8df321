#include "import/safariimport.h"

#include "import/bookmarktree.h"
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

// The dictionaries of an array under "Children"; other elements are passed over.
QList<plistDict *> entries(plistDict *array)
{
    QList<plistDict *> result;
    for (int i = 0; array && i < array->count(); ++i)
        if (plistDict *entry = element(*array, i))
            result.append(entry);
    return result;
}

TreeEntry<plistDict *> readEntry(plistDict *node)
{
    plistDict *folder = childArray(*node);
    return { stringEntry(*node, u"URLString"_s), folder != nullptr, stringEntry(*node, u"Title"_s), entries(folder) };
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

QList<ImportedBookmark> SafariImport::bookmarks(int collection) const
{
    plistDict *collections = childArray(*m_xImport->root);
    plistDict *entry = collections ? element(*collections, collection) : nullptr;
    return entry ? collectBookmarks(entries(childArray(*entry)), readEntry) : QList<ImportedBookmark>();
}
