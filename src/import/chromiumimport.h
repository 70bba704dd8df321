#pragma once

#include "import/bookmarkimport.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The bookmarks of a Chromium or Google Chrome profile: its "Bookmarks" file, in JSON. Each root
// ("Bookmarks bar", "Other bookmarks", "Mobile bookmarks", and any other root the file has) is a
// collection holding every web bookmark inside it, its folders' too, each with the path of the
// folders it sits in. A file that is not whole JSON is unreadable: nothing of it is imported. The
// file itself is never written.
class ChromiumImport : public BookmarkImport {
public:
    enum class Browser { Chromium, GoogleChrome };

    // The Bookmarks file of the profile used last, among the profiles of the browsers given, in
    // the user's configuration folder (~/.config); empty when there is none.
    static QString defaultFile(const QList<Browser> &browsers = { Browser::Chromium, Browser::GoogleChrome });

    explicit ChromiumImport(const QString &file);
    // Reads a Bookmarks file's bytes as they are.
    static ChromiumImport fromJson(const QByteArray &json);

    QList<ImportedBookmark> bookmarks(int collection) const override { return m_bookmarks.value(collection); }

private:
    ChromiumImport() = default;
    void read(const QByteArray &json);

    QList<QList<ImportedBookmark>> m_bookmarks;
};
