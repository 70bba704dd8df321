#pragma once

#include "import/bookmarkimport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <ostream>

// What an import did: the categories asked for and the bookmarks handed on, in order.
struct Recorder {
    struct Queued {
        QString category;
        QString folder;
        QString address;
        bool operator==(const Queued &) const = default;
    };

    QStringList categories;
    QList<Queued> downloads;
    QString suffix; // appended by the category maker, as the table-name rule may change a name

    BookmarkImport::Initializer initializer()
    {
        return [this](const QString &title) {
            categories.append(title);
            return title + suffix;
        };
    }
    BookmarkImport::Downloader downloader()
    {
        return [this](const ImportedBookmark &bookmark, const QString &category) {
            downloads.append({ category, bookmark.folder, bookmark.address });
        };
    }
};

// Readable failures: what was queued, not the bytes of its texts.
inline void PrintTo(const ImportedBookmark &bookmark, std::ostream *out)
{
    *out << '[' << bookmark.folder.toStdString() << "] " << bookmark.address.toStdString();
}

inline void PrintTo(const Recorder::Queued &queued, std::ostream *out)
{
    *out << queued.category.toStdString() << " [" << queued.folder.toStdString() << "] "
         << queued.address.toStdString();
}
