#include "store/bookmarksearch.h"
#include "store/categorylist.h"
#include "support/temphome.h"
#include "tempdatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

BookmarkDetails bookmark(const QString &title, const QString &address = {}, const QString &domain = {},
    const QString &keywords = {}, const QString &description = {}, const QString &note = {})
{
    BookmarkDetails details;
    details.title = title;
    details.address = address;
    details.domain = domain;
    details.keywords = keywords;
    details.description = description;
    details.note = note;
    details.handle = u"123456789"_s;
    return details;
}

// Categories and bookmarks in a fresh database; the index file lies in the same temporary folder.
struct Library {
    Library()
    {
        categories.Initialize(u"News"_s);
        categories.Initialize(u"Cooking"_s);
    }

    void add(const QString &category, const QString &handle, const QString &title, const QString &address,
        const QString &keywords = {})
    {
        ASSERT_TRUE(store.insertPlaceholder(category, handle, address));
        ASSERT_TRUE(store.updatePage(category, handle, { title, keywords, {}, address }));
    }

    QStringList found(BookmarkSearch &search, const QString &text)
    {
        QStringList result;
        for (const SearchHit &hit : search.find(text))
            result << hit.category + u'/' + hit.details.handle;
        return result;
    }

    QString indexFile() const { return temp.dir.filePath(u"search.db"_s); }

    TempDatabase temp;
    CategoryList categories { temp.db };
    BookmarkStore store { temp.db, {} };
};

} // namespace

TEST(BookmarkSearch, MatchingRule)
{
    const BookmarkDetails sample = bookmark(u"Crème Brûlée Recipes"_s, u"https://cook.example/desserts?id=7"_s,
        u"https://cook.example/"_s, u"sugar, eggs"_s, u"Classic French dessert"_s, u"Try\rwith VANILLA"_s);
    const struct {
        const char *text;
        bool match;
    } cases[] = {
        { "crème", true },
        { "CRÈME brûlée", true }, // case ignored beyond ASCII
        { "brulee", false }, // accents are letters of their own
        { "recipes vanilla", true }, // words may match different fields
        { "recipes pasta", false }, // every word must match
        { "desserts?id=7", true }, // the address
        { "cook.example/", true }, // the domain
        { "SUGAR,", true }, // the keywords
        { "french", true }, // the description
        { "vanilla", true }, // the note
        { "\t eggs \n  classic ", true }, // any white space separates words
        { "recipeshttps", false }, // no word spans two fields
        { "123456789", false }, // the handle is not searched
        { "", false },
        { "   ", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BookmarkSearch::matches(BookmarkSearch::words(QString::fromUtf8(c.text)), sample), c.match);
    }
}

TEST(BookmarkSearch, FindsAcrossCategoriesInDatabaseOrder)
{
    Library library;
    library.add(u"Cooking"_s, u"c1"_s, u"Bread baking"_s, u"https://bread.example/"_s);
    library.add(u"News"_s, u"n1"_s, u"Morning news"_s, u"https://news.example/"_s, u"bread, prices"_s);
    library.add(u"Cooking"_s, u"c2"_s, u"Soup"_s, u"https://soup.example/"_s);
    library.add(u"Cooking"_s, u"c3"_s, u"Bread and soup"_s, u"https://both.example/"_s);

    BookmarkSearch search(library.temp.db, library.indexFile());
    EXPECT_EQ(library.found(search, u"bread"_s), QStringList({ u"News/n1"_s, u"Cooking/c1"_s, u"Cooking/c3"_s }));
    EXPECT_EQ(library.found(search, u"soup BREAD"_s), QStringList({ u"Cooking/c3"_s }));
    EXPECT_TRUE(library.found(search, u"  "_s).isEmpty());

    const QList<SearchHit> hits = search.find(u"morning"_s);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].details.title, u"Morning news"_s);
    EXPECT_EQ(hits[0].details.address, u"https://news.example/"_s);
    EXPECT_TRUE(hits[0].details.found);

    EXPECT_EQ(tableNames(library.temp.db), QStringList({ u"News"_s, u"Cooking"_s }))
        << "the index never becomes a category";
}

TEST(BookmarkSearch, FollowsChangesMadeWhileItLives)
{
    Library library;
    library.add(u"News"_s, u"n1"_s, u"Morning news"_s, u"https://news.example/"_s);
    BookmarkSearch search(library.temp.db, library.indexFile());
    EXPECT_EQ(library.found(search, u"news"_s), QStringList({ u"News/n1"_s }));

    // A title written in place, a new row, a deleted row.
    ASSERT_TRUE(library.store.SaveMark(u"News"_s, u"n1"_s, u"Evening paper"_s, u"https://news.example/"_s, u"x"_s));
    library.add(u"Cooking"_s, u"c1"_s, u"Evening meals"_s, u"https://meals.example/"_s);
    EXPECT_EQ(library.found(search, u"evening"_s), QStringList({ u"News/n1"_s, u"Cooking/c1"_s }));
    EXPECT_TRUE(library.found(search, u"morning"_s).isEmpty());
    EXPECT_EQ(library.store.DeleteMark(u"Cooking"_s, { u"c1"_s }), 1);
    EXPECT_EQ(library.found(search, u"evening"_s), QStringList({ u"News/n1"_s }));

    // A new category, and a category dropped and made again under its name.
    library.categories.Initialize(u"Travel"_s);
    library.add(u"Travel"_s, u"t1"_s, u"Evening flights"_s, u"https://fly.example/"_s);
    EXPECT_EQ(library.found(search, u"evening"_s), QStringList({ u"News/n1"_s, u"Travel/t1"_s }));
    library.categories.select(0);
    library.categories.dropSelected();
    library.categories.Initialize(u"News"_s);
    library.add(u"News"_s, u"n2"_s, u"Sports"_s, u"https://sports.example/"_s);
    EXPECT_EQ(library.found(search, u"evening"_s), QStringList({ u"Travel/t1"_s }));
    EXPECT_EQ(library.found(search, u"sports"_s), QStringList({ u"News/n2"_s }));

    // Another program writes to the same file.
    {
        Database other;
        other.setFile(library.temp.db.file());
        ASSERT_TRUE(other.connect());
        BookmarkStore otherStore(other, {});
        ASSERT_TRUE(otherStore.SaveMark(u"Travel"_s, u"t1"_s, u"Night trains"_s, u"https://rail.example/"_s, {}));
    }
    EXPECT_EQ(library.found(search, u"trains"_s), QStringList({ u"Travel/t1"_s }));
    EXPECT_TRUE(library.found(search, u"flights"_s).isEmpty());
}

namespace {

// Replaces the folded text of every entry in an index file, so a test can tell whether a search
// used the file or read the database.
void plantInIndex(const QString &file, const QByteArray &text)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"plant"_s);
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        query.prepare(u"UPDATE entries SET folded = ?"_s);
        query.addBindValue(text);
        ASSERT_TRUE(query.exec());
        db.close();
    }
    QSqlDatabase::removeDatabase(u"plant"_s);
}

} // namespace

TEST(BookmarkSearch, KeepsItsIndexInAFileThatMustMatchTheDatabase)
{
    TempHome home;
    Library library;
    library.add(u"News"_s, u"n1"_s, u"Morning news"_s, u"https://news.example/"_s);
    const QString file = BookmarkSearch::defaultIndexFile(library.temp.db.file());
    EXPECT_TRUE(file.startsWith(home.path() + u"/.cache/Pellux/"_s)) << file.toStdString();

    { BookmarkSearch(library.temp.db).find(u"news"_s); }
    ASSERT_TRUE(QFileInfo::exists(file));

    // The next run reads the file.
    plantInIndex(file, "planted");
    EXPECT_EQ(library.found(*std::make_unique<BookmarkSearch>(library.temp.db), u"planted"_s),
        QStringList({ u"News/n1"_s }));

    // A row added meanwhile makes the file stale: the index is built again.
    plantInIndex(file, "planted");
    library.add(u"News"_s, u"n2"_s, u"Noon news"_s, u"https://noon.example/"_s);
    {
        BookmarkSearch search(library.temp.db);
        EXPECT_TRUE(library.found(search, u"planted"_s).isEmpty());
        EXPECT_EQ(library.found(search, u"news"_s), QStringList({ u"News/n1"_s, u"News/n2"_s }));
        // While the index holds changes the file lacks, the file is gone, so no later run trusts it.
        ASSERT_TRUE(library.store.SaveMark(u"News"_s, u"n1"_s, u"Dawn"_s, {}, {}));
        EXPECT_EQ(library.found(search, u"dawn"_s), QStringList({ u"News/n1"_s }));
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(library.found(*std::make_unique<BookmarkSearch>(library.temp.db), u"dawn"_s),
        QStringList({ u"News/n1"_s }));

    // A missing or unreadable file is built again.
    for (const QByteArray &content : { QByteArray(), QByteArray("not a database") }) {
        QFile::remove(file);
        if (!content.isNull()) {
            QFile broken(file);
            ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
            broken.write(content);
        }
        EXPECT_EQ(library.found(*std::make_unique<BookmarkSearch>(library.temp.db), u"noon"_s),
            QStringList({ u"News/n2"_s }));
    }
}

TEST(BookmarkSearch, MarkWordsFindDeadLinksAndFavouritesAcrossRuns)
{
    Library library;
    library.add(u"News"_s, u"n1"_s, u"Dead news"_s, u"https://gone.example/"_s);
    library.add(u"News"_s, u"n2"_s, u"Live news"_s, u"https://live.example/"_s);
    library.add(u"Cooking"_s, u"c1"_s, u"Dead soup"_s, u"https://soup.example/"_s);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(library.store.recordCheck(u"News"_s, u"n2"_s, now, {}));
    {
        BookmarkSearch search(library.temp.db, library.indexFile());
        EXPECT_TRUE(library.found(search, u"is:dead"_s).isEmpty()) << "never checked is not dead";
        // Marks written while the search lives are followed.
        ASSERT_TRUE(library.store.recordCheck(u"News"_s, u"n1"_s, now, u"Not found (404)"_s));
        ASSERT_TRUE(library.store.recordCheck(u"Cooking"_s, u"c1"_s, now, u"Host not found"_s));
        ASSERT_TRUE(library.store.setFavourite(u"News"_s, { u"n2"_s, u"n1"_s }, true));
        const struct {
            const char *text;
            QStringList found;
        } cases[] = {
            { "is:dead", { u"News/n1"_s, u"Cooking/c1"_s } },
            { "IS:DEAD soup", { u"Cooking/c1"_s } },
            { "is:favorite", { u"News/n1"_s, u"News/n2"_s } },
            { "is:favourite is:dead", { u"News/n1"_s } },
            { "dead", { u"News/n1"_s, u"Cooking/c1"_s } }, // the titles only; a mark is no text
            { "is:", {} },
            { "is:alive", {} }, // not a mark word: plain text, found nowhere
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(library.found(search, QString::fromUtf8(c.text)), c.found);
        }
        ASSERT_TRUE(library.store.recordCheck(u"News"_s, u"n1"_s, now, {}));
        EXPECT_EQ(library.found(search, u"is:dead"_s), QStringList { u"Cooking/c1"_s });
        ASSERT_TRUE(search.save());
    }
    // A favourite outlives a restart: a new connection, and the index read back from its file.
    const QString file = library.temp.db.file();
    library.temp.db.setFile({});
    Database reopened;
    reopened.setFile(file);
    ASSERT_TRUE(reopened.connect());
    BookmarkSearch again(reopened, library.indexFile());
    QStringList favourites;
    for (const SearchHit &hit : again.find(u"is:favourite"_s))
        favourites << hit.details.handle + (hit.details.life.favourite ? u"*"_s : QString());
    EXPECT_EQ(favourites, QStringList({ u"n1*"_s, u"n2*"_s }));
}

// Another program (here another connection) rewrites rows in place, as a check or a refresh does:
// the next search, in a run of its own, finds what it wrote, not what the saved index held.
TEST(BookmarkSearch, ChangesInPlaceByAnotherProgramReachTheNextSearch)
{
    TempHome home;
    Library library;
    library.add(u"News"_s, u"n1"_s, u"Morning news"_s, u"https://news.example/"_s);
    library.add(u"News"_s, u"n2"_s, u"Noon news"_s, u"https://noon.example/"_s);
    const QString file = BookmarkSearch::defaultIndexFile(library.temp.db.file());
    const auto search = [&](const QString &text) {
        return library.found(*std::make_unique<BookmarkSearch>(library.temp.db), text);
    };
    ASSERT_EQ(search(u"news"_s).size(), 2);
    ASSERT_TRUE(QFileInfo::exists(file));

    Database other;
    other.setFile(library.temp.db.file());
    ASSERT_TRUE(other.connect());
    BookmarkStore otherStore(other, {});
    ASSERT_TRUE(otherStore.recordCheck(u"News"_s, u"n1"_s, QDateTime::currentDateTimeUtc(), u"Not found (404)"_s));
    EXPECT_EQ(search(u"is:dead"_s), QStringList { u"News/n1"_s });

    ASSERT_TRUE(search(u"evening"_s).isEmpty());
    ASSERT_TRUE(other.transaction());
    ASSERT_TRUE(otherStore.updatePage(u"News"_s, u"n2"_s, { u"Evening news"_s, {}, {}, u"https://noon.example/"_s }));
    ASSERT_TRUE(other.commit());
    EXPECT_EQ(search(u"evening"_s), QStringList { u"News/n2"_s });
}
