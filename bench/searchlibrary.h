#pragma once

// 100,000 bookmarks in 100 categories, each with a title, address, keywords and description drawn
// from a small set of topics (so that searches find one bookmark or thousands) and an icon of its
// own: the library the search benchmarks search.
#include "store/categorylist.h"
#include "store/database.h"
#include "store/maskedpicture.h"

#include <QImage>
#include <QStringList>

namespace searchlibrary {

using namespace Qt::Literals::StringLiterals;

constexpr int Categories = 100;
constexpr int PerCategory = 1000;

inline QString topic(int n)
{
    static const QStringList topics = { u"recipes"_s, u"bread"_s, u"travel"_s, u"trains"_s, u"music"_s, u"guitar"_s,
        u"science"_s, u"physics"_s, u"garden"_s, u"roses"_s, u"news"_s, u"politics"_s, u"code"_s, u"compilers"_s,
        u"films"_s, u"cinema"_s, u"running"_s, u"shoes"_s, u"photos"_s, u"cameras"_s, u"Zürich"_s, u"Café"_s };
    return topics[n % topics.size()];
}

inline QByteArray iconPng(int n)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(n % 256, (n / 256) % 256, 90, 255));
    return MaskedPicture::fromAlpha(image).imagePng();
}

// Fills a connected database; the handle of bookmark n is 3,000,000,000,000 + n.
inline void fill(Database &db)
{
    CategoryList categories(db);
    db.transaction();
    for (int c = 0; c < Categories; ++c) {
        const QString table = categories.Initialize(u"Category %1"_s.arg(c));
        const QString insert = u"INSERT INTO %1 (fTitle, fAddress, fDomain, fKeywords, fDescription, fNote, "
                               "fHandle, fProcessed, fCustomIcon, fFavicon, fFavimask) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?)"_s.arg(Database::quoted(table));
        for (int i = 0; i < PerCategory; ++i) {
            const int n = c * PerCategory + i;
            const QString site = u"https://site%1.example/"_s.arg(n);
            db.execute(insert,
                { u"Page %1 on %2 and %3"_s.arg(n).arg(topic(n), topic(n / 7)), site + u"articles/%1.html"_s.arg(n),
                    site, u"%1, %2, %3"_s.arg(topic(n / 3), topic(n / 11), topic(n / 13)),
                    u"A page about %1 with notes on %2, collected over the years for later reading."_s.arg(
                        topic(n / 5), topic(n / 17)),
                    n % 10 == 0 ? u"read again"_s : QString(), QString::number(3'000'000'000'000LL + n), iconPng(n),
                    iconPng(n + 1) });
        }
    }
    db.commit();
}

// One selective search and two broad ones.
inline const QString Queries[] = { u"site4242."_s, u"zürich trains"_s, u"recipes bread read"_s };

} // namespace searchlibrary
