#include "import/chromiumimport.h"

#include "import/bookmarktree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QList<QJsonValue> entries(const QJsonValue &folder)
{
    const QJsonArray children = folder[u"children"].toArray();
    QList<QJsonValue> result;
    result.reserve(children.size());
    for (qsizetype i = 0; i < children.size(); ++i)
        result.append(children.at(i));
    return result;
}

// A node is a bookmark by its "url", a folder by its "children": the "type" beside them adds
// nothing a reader needs. Its "date_added" counts microseconds since 1601, as a string.
TreeEntry<QJsonValue> readEntry(const QJsonValue &node)
{
    static const QDateTime epoch(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
    return { node[u"url"].toString(), node[u"children"].isArray(), node[u"name"].toString(), entries(node),
        fileTime(node[u"date_added"].toString().toLongLong(), 1'000'000, epoch) };
}

struct Root {
    QString key;
    QString title;
};

// The three roots every profile has, in the order the browser shows them, with the names it shows.
const Root knownRoots[] = {
    { u"bookmark_bar"_s, u"Bookmarks bar"_s },
    { u"other"_s, u"Other bookmarks"_s },
    { u"synced"_s, u"Mobile bookmarks"_s },
};

// The roots of a file: the known ones first, then any other, named by its own name.
QList<Root> rootsOf(const QJsonObject &roots)
{
    QList<Root> result(std::cbegin(knownRoots), std::cend(knownRoots));
    for (const QString &key : roots.keys()) {
        if (std::none_of(result.cbegin(), result.cend(), [&key](const Root &root) { return root.key == key; })) {
            const QString name = roots[key][u"name"].toString();
            result.append({ key, folderName(name.isEmpty() ? key : name) });
        }
    }
    return result;
}

} // namespace

QString ChromiumImport::defaultFile(const QList<Browser> &browsers)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList folders;
    for (const Browser browser : browsers)
        folders << config + (browser == Browser::Chromium ? u"/chromium"_s : u"/google-chrome"_s);
    return lastUsedProfileFile(folders, u"Bookmarks"_s);
}

ChromiumImport::ChromiumImport(const QString &file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        m_errorMessage = input.errorString();
        return;
    }
    read(input.readAll());
}

ChromiumImport ChromiumImport::fromJson(const QByteArray &json)
{
    ChromiumImport import;
    import.read(json);
    return import;
}

void ChromiumImport::read(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        m_errorMessage = u"The file is damaged, cut short or no JSON (%1 at byte %2)."_s.arg(error.errorString())
                             .arg(error.offset);
        return;
    }
    const QJsonObject roots = document[u"roots"].toObject();
    for (const Root &root : rootsOf(roots)) {
        const QJsonValue folder = roots[root.key];
        if (!folder[u"children"].isArray())
            continue; // a root the profile does not have, or a value beside the roots
        m_collection << root.title;
        m_bookmarks << collectBookmarks(entries(folder), readEntry);
    }
    m_readable = !m_collection.isEmpty();
    if (!m_readable)
        m_errorMessage = u"The file holds no Chromium bookmark folders."_s;
}
