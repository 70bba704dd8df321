/*
 * Runs one command per process: the name is looked up in a table, the command line is checked
 * before anything is opened, then settings and database come up and the command's function works
 * on a Session. Its return value is the exit status. Results go to standard output as
 * tab-separated lines, messages to standard error. Commands that fetch pages start them through a
 * Retrieval, wait in an event loop until all have ended, and match failures to bookmarks by tag.
 */
#include "cli/commands.h"

#include "app/appstate.h"
#include "plist/plist.h"
#include "plist/plistdict.h"
#include "import/chromiumimport.h"
#include "import/netscapeimport.h"
#include "import/safariimport.h"
#include "store/bookmarkexport.h"
#include "store/bookmarksearch.h"
#include "store/bookmarkstore.h"
#include "store/categorylist.h"
#include "store/database.h"
#include "sync/openengine.h"
#include "sync/synccredentials.h"
#include "sync/synchronizer.h"
#include "sync/syncplace.h"
#include "web/address.h"
#include "retrieval/retrieval.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <optional>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QTextStream &out()
{
    // Lines ended with a plain "\n" stay in the buffer until it fills or the static stream is
    // destroyed at normal exit. Messages on the error stream are flushed at once, so on a terminal
    // they can appear ahead of results printed earlier.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Returns the code so that a command can print and leave in one statement. Loops assign the result
// to their status instead and carry on, which reports several failures and still ends with a
// failing exit status.
int fail(const QString &message, int code = Failure)
{
    err() << "pellux-cli: " << message << Qt::endl;
    return code;
}

// What every command works on once Pellux has started up.
struct Session {
    // The categories and bookmarks work on this state's database, so the state must have started
    // up before the session is built and must outlive it.
    AppState &state;
    CategoryList categories;
    BookmarkStore bookmarks;

    explicit Session(AppState &started)
        : state(started)
        , categories(started.database())
        , bookmarks(started.database(), MaskedPicture())
    {
        categories.DebriefCatz();
    }
};

// One row of the command table. The argument counts cover positional arguments and not options;
// the syntax text serves the overview, the help and the usage message alike.
struct Command {
    QString name;
    QString syntax;
    QString description;
    QList<QCommandLineOption> options;
    int minimumArguments;
    int maximumArguments; // -1: any number
    int (*run)(Session &, const QCommandLineParser &);
    // Checks of the options beyond their count, made before anything starts up.
    bool (*usable)(const QCommandLineParser &) = nullptr;
};

// Tabs separate fields and line ends separate records in the output, so any inside a value would
// shift the columns. The replacement is one for one: "a\r\nb" gets two spaces.
QString oneLine(QString text)
{
    for (QChar &c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

// Three outcomes: a value that was never set prints as an empty field, which readers can tell from
// "false".
QString flag(const std::optional<bool> &value)
{
    return value ? (*value ? u"true"_s : u"false"_s) : QString();
}

// A bookmark that the command added.
struct Added {
    QString category;
    QString handle; // empty when the bookmark could not be written
    QString failure; // why it could not be written or its page fetched; empty when it was
};

QString unwritten(const QString &engineMessage)
{
    return u"the bookmark could not be written: %1"_s.arg(engineMessage);
}

// A bookmark to add.
struct Bookmark {
    QString address;
    QString category;
    // What the source already tells about the bookmark: the fields an import read, or nothing for
    // an address typed on the command line.
    IntakeFields known;
};

// Waits until the road of every bookmark started has ended; draws a progress line on a terminal.
void awaitRoads(Retrieval &retrieval)
{
    // Tests standard error, where the progress is drawn, so redirecting the results keeps the
    // progress line while a log of the messages gets no carriage returns.
    const bool progress = isatty(STDERR_FILENO);
    // Taken once, after the caller has started everything. With 200 started and 150 still
    // unfinished the line reads 50/200.
    const int total = retrieval.unfinished();
    const QMetaObject::Connection drawing = QObject::connect(&retrieval, &Retrieval::finished, [&] {
        if (progress)
            err() << "\r" << (total - retrieval.unfinished()) << "/" << total << Qt::flush;
    });
    // The loop ends only on allFinished, so it is not entered when nothing is under way; an empty
    // category or an import without bookmarks returns from here at once.
    if (total > 0) {
        QEventLoop loop;
        QObject::connect(&retrieval, &Retrieval::allFinished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The drawing function refers to locals of this function while the retrieval lives on in the
    // caller, so the connection must be cut before returning.
    QObject::disconnect(drawing);
    if (progress && total > 0)
        err() << Qt::endl;
}

// Adds the bookmarks and waits until each one's page and icon steps have run or failed.
QList<Added> retrieve(Session &session, const QList<Bookmark> &bookmarks)
{
    Retrieval retrieval(session.bookmarks);
    QList<Added> added;
    QHash<int, QString> failures;
    QObject::connect(&retrieval, &Retrieval::pageFailed,
        [&](int tag, const QString &reason) { failures.insert(tag, reason); });
    // The placeholder rows go in as one write: a commit for each would cost more than the rows.
    // Their pages are fetched only once the rows are surely in the file.
    Database &database = session.state.database();
    // When no transaction could be opened, the rows are written without the grouping and there is
    // no commit to make or to check below.
    const bool grouped = database.transaction();
    // Position i means the same bookmark in tags, in added and in the list passed in. The add
    // command relies on that order to name the address of a failure.
    QList<int> tags;
    for (const Bookmark &bookmark : bookmarks) {
        // A negative tag means that no row was written, so it must not be used as an index into
        // Dropped(). The store's error message is read right away, before the next download can
        // replace it.
        const int tag = retrieval.Download(bookmark.address, bookmark.category, bookmark.known);
        tags.append(tag);
        added.append({bookmark.category, tag < 0 ? QString() : retrieval.downloader().Dropped().at(tag).handle,
                      tag < 0 ? unwritten(session.bookmarks.errorMessage()) : QString()});
    }
    // A failed commit takes back the whole group, including rows that already had a handle. Every
    // entry therefore loses its handle and gets the commit's error, and the wait is skipped so
    // that no page is fetched for a row that is not there.
    if (grouped && !database.commit()) {
        const QString failure = unwritten(database.errorMessage());
        for (Added &bookmark : added)
            bookmark = {bookmark.category, {}, failure};
        return added; // the requests end with the retrieval, unanswered
    }
    awaitRoads(retrieval);
    // An entry without a row keeps the reason it was given above. For the others a missing failure
    // yields an empty string, which callers read as a page that came.
    for (qsizetype i = 0; i < added.size(); ++i)
        if (tags.at(i) >= 0)
            added[i].failure = failures.value(tags.at(i));
    return added;
}

int categoriesCommand(Session &session, const QCommandLineParser &)
{
    for (const QString &table : session.categories.names())
        out() << table << "\n";
    return Success;
}

int newCategoryCommand(Session &session, const QCommandLineParser &parser)
{
    QString alert;
    const QString table = session.categories.Initialize(parser.positionalArguments().first(), &alert);
    // Here an alert ends the command, while the same alert during an import is printed and the
    // import goes on. Carriage returns in the text become spaces, as on a terminal they would make
    // the message overwrite itself.
    if (!alert.isEmpty())
        return fail(alert.replace(u'\r', u' '));
    out() << table << "\n";
    return Success;
}

int dropCategoryCommand(Session &session, const QCommandLineParser &parser)
{
    const QString name = parser.positionalArguments().first();
    const QString table = session.categories.tableOf(name);
    if (table.isEmpty())
        return fail(u"there is no category \"%1\""_s.arg(name));
    // Dropping works on the list's selection and takes no name, so the table's position is
    // selected first. The lookup above must have succeeded, or there would be no position to
    // select.
    session.categories.select(int(session.categories.names().indexOf(table)));
    if (!session.categories.dropSelected())
        return fail(u"the category \"%1\" could not be dropped: %2"_s.arg(name, session.categories.errorMessage()));
    return Success;
}

// The category that receives new bookmarks: the named one (made when missing), else the first,
// else a new "Untitled" one, as in the window.
QString targetCategory(Session &session, const QString &name, QString *alert)
{
    if (name.isEmpty())
        return session.categories.GetCategory(alert);
    // An existing category is used as it is and leaves the alert empty; only a name without a
    // table goes on to be created.
    const QString existing = session.categories.tableOf(name);
    return existing.isEmpty() ? session.categories.Initialize(name, alert) : existing;
}

int addCommand(Session &session, const QCommandLineParser &parser)
{
    const QStringList addresses = parser.positionalArguments();
    // All addresses are checked before the category is made or a row written, so one mistyped
    // address among many adds nothing.
    for (const QString &address : addresses)
        if (!isTypedWebAddress(address))
            return fail(u"Bad address: %1"_s.arg(address), BadUsage);
    QString alert;
    const QString category = targetCategory(session, parser.value(u"category"_s), &alert);
    if (!alert.isEmpty())
        return fail(alert.replace(u'\r', u' '));

    QList<Bookmark> bookmarks;
    for (const QString &address : addresses)
        bookmarks.append({address, category, {}});
    int status = Success;
    const QList<Added> added = retrieve(session, bookmarks);
    // A bookmark can print on both streams: when its row was written but its page failed, the
    // handle still appears and the failure follows. The title is read from the database after the
    // wait, so it is the fetched one where there is one. A single failure makes the exit status
    // fail without hiding the others.
    for (qsizetype i = 0; i < added.size(); ++i) {
        const Added &bookmark = added.at(i);
        if (!bookmark.handle.isEmpty())
            out() << bookmark.handle << "\t"
                  << oneLine(session.bookmarks.details(bookmark.category, bookmark.handle).title) << "\n";
        if (!bookmark.failure.isEmpty())
            status = fail(u"%1: %2"_s.arg(addresses.at(i), bookmark.failure));
    }
    return status;
}

// What an import brings in: each bookmark with its category, and the categories it fills.
struct Collected {
    QList<Bookmark> bookmarks;
    // A set, because two collections may end up in the same table: it is then counted once and its
    // rows are read once in the summary.
    QSet<QString> categories;
};

// Reads the collections of a browser's file (all, or the ones named) into categories.
int collect(Session &session, BookmarkImport &import, const QString &file, const QStringList &wanted,
            Collected &collected)
{
    if (!import.readable())
        return fail(u"%1 is not a bookmark file: %2"_s.arg(file, import.errorMessage()));
    // One flag for each collection, in the order of Collection(). With "Bar" and "Menu" in the
    // file and "menu" asked for, this is false, true; with nothing asked for, both are true.
    QList<bool> checked;
    for (const QString &title : import.Collection())
        checked.append(wanted.isEmpty() || wanted.contains(title, Qt::CaseInsensitive));
    // Checked before Import runs, so a misspelt title leaves no half-done import and no new
    // category behind.
    for (const QString &title : wanted)
        if (!import.Collection().contains(title, Qt::CaseInsensitive))
            return fail(u"there is no collection \"%1\" in %2"_s.arg(title, file), BadUsage);

    // Called by the import for a collection that it brings in. An alert is printed but not treated
    // as fatal, and the table returned is used whatever the alert said.
    const auto initialize = [&](const QString &title) {
        QString alert;
        const QString table = session.categories.Initialize(title, &alert);
        if (!alert.isEmpty())
            err() << "pellux-cli: " << alert.replace(u'\r', u' ') << Qt::endl;
        collected.categories.insert(table);
        return table;
    };
    import.Import(checked, initialize, [&](const ImportedBookmark &bookmark, const QString &category) {
        // Gathers without writing: the rows go in later as one group, in retrieve. The categories,
        // in contrast, are made as the import reaches them.
        collected.bookmarks.append({bookmark.address, category, bookmark.intake()});
    });
    return Success;
}

// Fetches the pages of what an import brought in and prints a summary.
int retrieveCollected(Session &session, const Collected &collected)
{
    // Keyed by handle because the rows read back from the database carry no tag. Bookmarks without
    // a handle cannot be in it and are counted separately.
    QHash<QString, bool> fetched; // handle: whether its page came
    int unwritten = 0;
    QString unwrittenReason;
    for (const Added &bookmark : retrieve(session, collected.bookmarks)) {
        if (bookmark.handle.isEmpty()) {
            ++unwritten;
            // The last reason wins, since the closing message quotes just one.
            unwrittenReason = bookmark.failure;
        } else {
            fetched.insert(bookmark.handle, bookmark.failure.isEmpty());
        }
    }
    // One reading per category, not one per bookmark: imports run to many thousands. Only rows
    // found in the file count as imported.
    int imported = 0, titled = 0, withIcons = 0, failed = unwritten;
    for (const QString &table : std::as_const(collected.categories)) {
        for (const BookmarkDetails &record : session.bookmarks.records(table)) {
            // The category may have held bookmarks before this import; those are not in the table
            // of handles and are skipped.
            const auto bookmark = fetched.constFind(record.handle);
            if (bookmark == fetched.cend())
                continue;
            // Of 10 bookmarks with 1 unwritten and 2 pages failed, imported comes to 9 and failed
            // to 1 + 2 = 3, so at most 7 are titled. A title that the import itself supplied is
            // not counted when the page failed, but an icon is counted either way.
            ++imported;
            if (!*bookmark)
                ++failed;
            else if (!record.title.isEmpty())
                ++titled;
            if (record.customIcon.value_or(false))
                ++withIcons;
        }
    }
    out() << u"imported %1 bookmarks into %2 categories: %3 titled, %4 with icons, %5 failed"_s
                 .arg(imported)
                 .arg(collected.categories.size())
                 .arg(titled)
                 .arg(withIcons)
                 .arg(failed)
          << "\n";
    // Only missing rows make an import fail; pages that did not come are merely counted, unlike in
    // the add command. In the example of 9 out of 10 the message says that 1 of 10 was not
    // written. The fallback text covers rows that were reported as written but are not found.
    if (imported < collected.bookmarks.size())
        return fail(u"%1 of %2 bookmarks were not written: %3"_s.arg(collected.bookmarks.size() - imported)
                        .arg(collected.bookmarks.size())
                        .arg(unwrittenReason.isEmpty() ? u"they are not in the database"_s : unwrittenReason));
    return Success;
}

// Works for any importer that is a BookmarkImport and can be built from a file path; the browser
// commands differ in how they find the file.
template<typename BrowserImport>
int importCollections(Session &session, const QString &file, const QStringList &wanted)
{
    // Declared outside the block so that what was gathered outlives the importer it came from.
    Collected collected;
    {
        BrowserImport import(file);
        if (const int status = collect(session, import, file, wanted, collected); status != Success)
            return status;
    } // the parsed file goes before the pages come in: a large one holds megabytes
    return retrieveCollected(session, collected);
}

int importSafariCommand(Session &session, const QCommandLineParser &parser)
{
    // The default is checked for existence like a named file, so a user without Safari's file gets
    // a plain message and not a parse error.
    const QString file = parser.positionalArguments().value(0, SafariImport::defaultFile());
    if (!QFileInfo::exists(file))
        return fail(u"%1 does not exist"_s.arg(file));
    return importCollections<SafariImport>(session, file, parser.values(u"collection"_s));
}

int importChromiumCommand(Session &session, const QCommandLineParser &parser)
{
    QString file = parser.positionalArguments().value(0);
    // The default is empty when no profile was found. That is told here, because the existence
    // check below would complain about a file with no name.
    if (file.isEmpty()) {
        file = ChromiumImport::defaultFile();
        if (file.isEmpty())
            return fail(u"no Chromium or Google Chrome profile with bookmarks was found; "
                        "name the profile's Bookmarks file"_s);
    }
    if (!QFileInfo::exists(file))
        return fail(u"%1 does not exist"_s.arg(file));
    return importCollections<ChromiumImport>(session, file, parser.values(u"collection"_s));
}

int importHtmlCommand(Session &session, const QCommandLineParser &parser)
{
    const QString file = parser.positionalArguments().first();
    if (!QFileInfo::exists(file))
        return fail(u"%1 does not exist"_s.arg(file));
    return importCollections<NetscapeImport>(session, file, parser.values(u"collection"_s));
}

// The table of a category named on the command line; empty (and said so) when there is none.
QString namedTable(Session &session, const QString &name)
{
    // The message is printed here and its exit code dropped, so callers test for an empty table
    // and return Failure without a second message.
    const QString table = session.categories.tableOf(name);
    if (table.isEmpty())
        fail(u"there is no category \"%1\""_s.arg(name));
    return table;
}

// A bookmark as list and search print it: its fields on one line, separated by tabs.
QString recordLine(const BookmarkDetails &record)
{
    // This order is the column order that the description of the list command spells out, and
    // search prints the same columns after its category. The fields from lifeFields follow the
    // custom icon, so a field added in between would move them.
    const QStringList fields = QStringList{record.handle,  record.title,       record.domain,
                                           record.address, record.keywords,    record.description,
                                           flag(record.processed), flag(record.customIcon)}
                               + BookmarkExport::lifeFields(record.life);
    QStringList line;
    // Cleaned field by field before joining; cleaning the joined line would turn the separators
    // into spaces too.
    for (const QString &field : fields)
        line.append(oneLine(field));
    return line.join(u'\t');
}

int listCommand(Session &session, const QCommandLineParser &parser)
{
    const QString table = namedTable(session, parser.positionalArguments().first());
    if (table.isEmpty())
        return Failure;
    for (const BookmarkDetails &record : session.bookmarks.records(table))
        out() << recordLine(record) << "\n";
    return Success;
}

int refreshCommand(Session &session, const QCommandLineParser &parser)
{
    QStringList handles = parser.positionalArguments();
    const QString name = handles.takeFirst();
    const QString table = namedTable(session, name);
    if (table.isEmpty())
        return Failure;
    const QList<BookmarkDetails> records = session.bookmarks.records(table);
    // Serves twice: to reject unknown handles, and to name the address when a page fails.
    QHash<QString, QString> addresses;
    for (const BookmarkDetails &record : records)
        addresses.insert(record.handle, record.address);
    // All handles are checked before the first fetch, so one unknown handle leaves every bookmark
    // as it was.
    for (const QString &handle : std::as_const(handles))
        if (!addresses.contains(handle))
            return fail(u"there is no bookmark %1 in \"%2\""_s.arg(handle, name));
    // Naming no handle means the whole category. This comes after the check above, which has
    // nothing to reject then.
    if (handles.isEmpty())
        for (const BookmarkDetails &record : records)
            handles.append(record.handle);

    Retrieval retrieval(session.bookmarks);
    QHash<int, QString> failures;
    QObject::connect(&retrieval, &Retrieval::pageFailed,
        [&](int tag, const QString &reason) { failures.insert(tag, reason); });
    const QList<int> tags = retrieval.Refresh(table, handles);
    awaitRoads(retrieval);
    int status = Success;
    for (int tag : tags) {
        // The handle is looked up through the tag and not by position, so the output does not
        // depend on the tags matching the handles one for one.
        const QString handle = retrieval.downloader().Dropped().at(tag).handle;
        out() << handle << "\t" << oneLine(session.bookmarks.details(table, handle).title) << "\n";
        if (failures.contains(tag))
            status = fail(u"%1: %2"_s.arg(addresses.value(handle), failures.value(tag)));
    }
    return status;
}

int checkCommand(Session &session, const QCommandLineParser &parser)
{
    QStringList tables = session.categories.names();
    if (!parser.positionalArguments().isEmpty()) {
        // An unknown category yields a list holding one empty string, which the next test catches.
        tables = QStringList{namedTable(session, parser.positionalArguments().first())};
        if (tables.first().isEmpty())
            return Failure;
    }
    Retrieval retrieval(session.bookmarks);
    QHash<int, QString> deadReasons;
    QSet<int> checked;
    // This signal says that the link's health is known: an empty reason means alive, any other
    // text says why it is dead. Both count as checked.
    QObject::connect(&retrieval, &Retrieval::checked, [&](int tag, const QString &deadReason) {
        checked.insert(tag);
        if (!deadReason.isEmpty())
            deadReasons.insert(tag, deadReason);
    });
    // A fetch that failed without a word on the link's health failed for no fault of the site.
    QHash<int, QString> unchecked;
    // Relies on the health of a tag being told before its failure. A dead link is then already in
    // the checked set when its page fails, and is not reported as unchecked as well.
    QObject::connect(&retrieval, &Retrieval::pageFailed, [&](int tag, const QString &reason) {
        if (!checked.contains(tag))
            unchecked.insert(tag, reason);
    });
    // Kept in the order of starting, and both loops below walk it, so the output follows the
    // categories and not the order in which the sites happened to answer.
    QList<std::pair<int, QString>> started; // tag, address
    // A handle met twice in a table is checked once.
    for (const QString &table : std::as_const(tables))
        for (const BookmarkDetails &record : session.bookmarks.records(table))
            if (const int tag = retrieval.Check(table, record.handle, record.address); tag >= 0)
                started.append({tag, record.address});
    awaitRoads(retrieval);
    for (const auto &[tag, address] : std::as_const(started)) {
        if (!deadReasons.contains(tag))
            continue;
        // The category and handle come from the retrieval's own row, as the list above holds just
        // the tag and address.
        const DroppedRow &row = retrieval.downloader().Dropped().at(tag);
        out() << row.category << "\t" << row.handle << "\t" << oneLine(address) << "\t"
              << oneLine(deadReasons.value(tag)) << "\n";
    }
    // With 20 started, 3 unchecked and 2 dead, this prints 17 checked and 2 dead. A fetch that
    // told nothing about the link is not counted as a check.
    out() << u"Checked %1 bookmarks: %2 dead"_s.arg(started.size() - unchecked.size()).arg(deadReasons.size())
          << "\n";
    // Finding dead links is a successful check. The exit status fails only when some links could
    // not be checked, each of which is named.
    int status = Success;
    for (const auto &[tag, address] : std::as_const(started))
        if (unchecked.contains(tag))
            status = fail(u"%1: not checked, its health is left as it was: %2"_s.arg(address, unchecked.value(tag)));
    return status;
}

int searchCommand(Session &session, const QCommandLineParser &parser)
{
    BookmarkSearch search(session.state.database());
    // Joining the arguments makes the query the same whether the words are quoted together or
    // given separately.
    for (const SearchHit &hit : search.find(parser.positionalArguments().join(u' ')))
        out() << oneLine(hit.category) << "\t" << recordLine(hit.details) << "\n";
    return Success;
}

int exportCommand(Session &session, const QCommandLineParser &parser)
{
    BookmarkExport exporter(session.state.database());
    // The table's own test has already made sure that exactly one of the two options is set, so
    // the absence of --html means --csv.
    const auto format = parser.isSet(u"html"_s) ? BookmarkExport::Format::Html : BookmarkExport::Format::Csv;
    const QString file = parser.positionalArguments().first();
    if (!exporter.save(format, file))
        return fail(u"could not write %1: %2"_s.arg(file, exporter.errorMessage()));
    return Success;
}

int backupCommand(Session &session, const QCommandLineParser &parser)
{
    Database &db = session.state.database();
    const QString file = parser.positionalArguments().first();
    if (!db.backup(file))
        return fail(u"could not back up to %1: %2"_s.arg(file, db.errorMessage()));
    return Success;
}

int iconCommand(Session &session, const QCommandLineParser &parser)
{
    // The table demands exactly three arguments, which makes the plain indexing here valid.
    const QStringList arguments = parser.positionalArguments();
    const QString table = session.categories.tableOf(arguments[0]);
    if (table.isEmpty())
        return fail(u"there is no category \"%1\""_s.arg(arguments[0]));
    const MaskedPicture icon = session.bookmarks.storedIcon(table, arguments[1]);
    if (icon.isNull())
        return fail(u"the bookmark %1 has no icon of its own"_s.arg(arguments[1]));
    // The picture and its mask are merged into one image first. The format is named explicitly, so
    // the file is a PNG whatever its extension.
    if (!icon.composed().save(arguments[2], "PNG"))
        return fail(u"could not write %1"_s.arg(arguments[2]));
    return Success;
}

int deleteCommand(Session &session, const QCommandLineParser &parser)
{
    QStringList handles = parser.positionalArguments();
    const QString name = handles.takeFirst();
    const QString table = session.categories.tableOf(name);
    if (table.isEmpty())
        return fail(u"there is no category \"%1\""_s.arg(name));
    handles.removeDuplicates(); // a handle named twice is still one bookmark
    // Every handle must exist before anything is deleted: one wrong handle leaves all the named
    // bookmarks in place.
    for (const QString &handle : handles)
        if (!session.bookmarks.details(table, handle).found)
            return fail(u"there is no bookmark %1 in \"%2\""_s.arg(handle, name));
    // The result is compared with the number of handles asked for, which is why duplicates had to
    // go first. "A B A" has become two handles, so success means 2; left at three, the comparison
    // would fail although both were deleted.
    if (session.bookmarks.DeleteMark(table, handles) != handles.size())
        return fail(u"the bookmarks could not be deleted"_s);
    return Success;
}

int moveCommand(Session &session, const QCommandLineParser &parser)
{
    QStringList handles = parser.positionalArguments();
    const QString name = handles.takeFirst();
    const QString from = namedTable(session, name);
    // The target is looked up only when the source exists, so a command with two wrong names
    // prints one message. The table's own test guarantees that --to is not empty.
    const QString to = from.isEmpty() ? QString() : namedTable(session, parser.value(u"to"_s));
    if (to.isEmpty())
        return Failure;
    // As with deleting, all handles are checked first so that an unknown one stops the move before
    // it begins.
    for (const QString &handle : std::as_const(handles))
        if (!session.bookmarks.details(from, handle).found)
            return fail(u"there is no bookmark %1 in \"%2\""_s.arg(handle, name));
    if (!session.bookmarks.moveMarks(from, handles, to))
        return fail(u"the bookmarks could not be moved: %1"_s.arg(session.bookmarks.errorMessage()));
    return Success;
}

int renameCategoryCommand(Session &session, const QCommandLineParser &parser)
{
    const QStringList arguments = parser.positionalArguments();
    const QString table = namedTable(session, arguments[0]);
    if (table.isEmpty())
        return Failure;
    if (!session.categories.rename(table, arguments[1]))
        return fail(session.categories.errorMessage());
    // Printed because the table name can differ from the name typed. It is derived from the new
    // name with the category list's own rule, and scripts can use it in later commands.
    out() << CategoryList::tableName(arguments[1]) << "\n";
    return Success;
}

// The password, read from standard input, goes to the desktop's keyring and nowhere else.
QString keepPassword(const QString &location, const QString &user)
{
    // Returns a message for the user, empty on success. The test comes before standard input is
    // touched, so a folder or a missing user name is refused without waiting for a password to be
    // typed.
    if (!pellux::sync::isServerAddress(location) || user.isEmpty())
        return u"a password is kept only for a user on a WebDAV server (--user)"_s;
    // Takes the first line without its line ending; further input is ignored.
    const QString password = QTextStream(stdin).readLine();
    const QString problem = pellux::sync::SyncCredentials().store(QUrl(location), user, password);
    return problem.isEmpty() ? QString()
                             : u"the password could not be kept in the desktop's keyring (%1); put it in ~/.netrc "
                               "instead"_s.arg(problem);
}

int syncSetupCommand(Session &session, const QCommandLineParser &parser)
{
    const QString location = parser.positionalArguments().first();
    const QString user = parser.value(u"user"_s);
    // Done before the place is checked, because the check is handed just the location and the
    // user: a password has to be in its place by then.
    if (parser.isSet(u"password-stdin"_s))
        if (const QString problem = keepPassword(location, user); !problem.isEmpty())
            return fail(problem);
    const pellux::sync::PlaceCheck check = pellux::sync::checkSyncPlace(location, user);
    if (!check.ok)
        return fail(oneLine(check.text));
    // With unreadable settings the document in memory holds no settings of the user, and saving it
    // would overwrite the file that does.
    if (!session.state.settingsLoaded())
        return fail(u"the settings file could not be read, so the sync settings cannot be saved"_s);
    // Read, changed and stored as a whole, so that any other fields of the place keep the values
    // they had.
    pellux::sync::SyncPlace place = pellux::sync::readSyncPlace(session.state.prefs());
    place.location = location;
    place.user = user;
    // A finding of the check and not a choice of the user, so it has to be stored anew whenever
    // the location changes.
    place.conditionalWrites = check.conditionalWrites;
    pellux::sync::storeSyncPlace(session.state.prefs(), place);
    session.state.prefs().Save();
    // The location shown is read back from the settings, so the user sees what a later sync will
    // use and not merely what was typed.
    out() << check.text << "\n"
          << u"Syncing with %1"_s.arg(pellux::sync::readSyncPlace(session.state.prefs()).location) << "\n";
    return Success;
}

void printChanges(const QString &direction, const QList<pellux::sync::Change> &changes)
{
    for (const pellux::sync::Change &change : changes)
        out() << direction << ": " << oneLine(pellux::sync::describe(change)) << "\n";
}

int syncCommand(Session &session, const QCommandLineParser &parser)
{
    const pellux::sync::SyncPlace place = pellux::sync::readSyncPlace(session.state.prefs());
    if (!place.isSet())
        return fail(u"there is no place to sync with; set one with pellux-cli sync-setup"_s);
    const pellux::sync::OpenedEngine opened = pellux::sync::openSyncEngine(place);
    if (!opened.engine)
        return fail(opened.error);
    const bool dryRun = parser.isSet(u"dry-run"_s);
    // Works on the engine held by opened, which must therefore stay alive until the run is over.
    pellux::sync::Synchronizer synchronizer(session.state.database(), *opened.engine);
    // The two values are, in order, the dry run and the permission to delete more than a fifth of
    // the bookmarks. Swapped, a request for a preview would become a real sync.
    const pellux::sync::SyncReport report = synchronizer.run({ dryRun, parser.isSet(u"yes"_s) });
    if (!report.ok)
        return fail(report.error);
    // A dry run fills the same lists as a real one, so just the wording has to tell them apart,
    // here and in the closing line.
    printChanges(dryRun ? u"would receive"_s : u"received"_s, report.received);
    printChanges(dryRun ? u"would send"_s : u"sent"_s, report.sent);
    for (const pellux::sync::Conflict &conflict : report.conflicts)
        out() << u"conflict: %1 of %2: kept \"%3\", the other was \"%4\" (added to the note)"_s.arg(
            pellux::sync::fieldName(conflict.field), conflict.handle, oneLine(conflict.kept), oneLine(conflict.lost))
              << "\n";
    if (!report.backupFile.isEmpty())
        out() << u"backup: %1"_s.arg(report.backupFile) << "\n";
    out() << u"%1 %2 changes, %3 %4"_s.arg(dryRun ? u"would receive"_s : u"received"_s)
                 .arg(report.received.size())
                 .arg(dryRun ? u"would send"_s : u"sent"_s)
                 .arg(report.sent.size())
          << "\n";
    return Success;
}

// The order of the rows is the order of the overview. The numbers after the options are the
// smallest and largest count of arguments: 1, -1 asks for at least one, and 0, 1 makes the single
// argument optional. A rule on the options themselves goes last in the row, as a function that
// must return true.
const QList<Command> &commands()
{
    // Built once and kept, so the iterator that runPelluxCli takes stays valid while the command
    // runs, and its begin and end belong to the same list.
    static const QList<Command> list = {
        {u"categories"_s, {}, u"Lists the categories, one per line, in the database's order."_s, {}, 0, 0,
         categoriesCommand},
        {u"new-category"_s, u"NAME"_s, u"Creates a category and prints the table name used."_s, {}, 1, 1,
         newCategoryCommand},
        {u"drop-category"_s, u"NAME"_s, u"Deletes a category with all its bookmarks."_s, {}, 1, 1,
         dropCategoryCommand},
        {u"rename-category"_s, u"OLD NEW"_s,
         u"Renames a category, keeping its bookmarks, and prints the table name used."_s, {}, 2, 2,
         renameCategoryCommand},
        {u"add"_s, u"URL..."_s,
         u"Adds bookmarks, fetches their pages and icons, and prints each one's handle and title."_s,
         {QCommandLineOption(u"category"_s, u"The category to add to (made when missing)."_s, u"NAME"_s)}, 1, -1,
         addCommand},
        {u"import-safari"_s, u"[FILE]"_s,
         u"Imports the collections of a Safari bookmark file (all, or the ones named) and fetches the pages."_s,
         {QCommandLineOption(u"collection"_s, u"A collection to import; may be repeated."_s, u"TITLE"_s)}, 0, 1,
         importSafariCommand},
        {u"import-chromium"_s, u"[FILE]"_s,
         u"Imports the roots of a Chromium or Google Chrome Bookmarks file (all, or the ones named; by default "
         "the profile used last) and fetches the pages."_s,
         {QCommandLineOption(u"collection"_s, u"A root to import, such as \"Bookmarks bar\"; may be repeated."_s,
                             u"TITLE"_s)},
         0, 1, importChromiumCommand},
        {u"import-html"_s, u"FILE"_s,
         u"Imports the top-level folders of a browser's bookmark file (HTML, or Firefox's places.sqlite) "
         "and fetches the pages."_s,
         {QCommandLineOption(u"collection"_s, u"A folder to import; may be repeated."_s, u"TITLE"_s)}, 1, 1,
         importHtmlCommand},
        {u"list"_s, u"CATEGORY"_s,
         u"Lists a category's bookmarks: handle, title, domain, address, keywords, description, processed, "
         "custom icon, added, last opened, visits, favourite, last checked and why dead, separated by tabs; "
         "times in ISO 8601 (UTC), empty when never."_s,
         {}, 1, 1, listCommand},
        {u"refresh"_s, u"CATEGORY [HANDLE...]"_s,
         u"Fetches bookmarks again (all of the category when no handle is given): title (unless edited by "
         "hand), keywords, description, icon and link health; prints each one's handle and title."_s,
         {}, 1, -1, refreshCommand},
        {u"check"_s, u"[CATEGORY]"_s,
         u"Checks the links of a category (of every category when none is named): prints category, handle, "
         "address and reason of each dead bookmark, separated by tabs, then a summary line."_s,
         {}, 0, 1, checkCommand},
        {u"icon"_s, u"CATEGORY HANDLE OUT.png"_s, u"Writes a bookmark's stored icon as a PNG file."_s, {}, 3, 3,
         iconCommand},
        {u"delete"_s, u"CATEGORY HANDLE..."_s, u"Deletes bookmarks."_s, {}, 2, -1, deleteCommand},
        {u"move"_s, u"CATEGORY HANDLE... --to CATEGORY"_s,
         u"Moves bookmarks to another category with every field, icon and handle."_s,
         {QCommandLineOption(u"to"_s, u"The category to move to."_s, u"CATEGORY"_s)}, 2, -1, moveCommand,
         [](const QCommandLineParser &parser) { return !parser.value(u"to"_s).isEmpty(); }},
        {u"search"_s, u"WORDS..."_s,
         u"Lists the bookmarks of every category that hold every word (case ignored): the category, then "
         "the fields of list."_s,
         {}, 1, -1, searchCommand},
        {u"export"_s, u"--html|--csv FILE"_s,
         u"Writes every category and bookmark as a browser bookmark file (HTML) or as comma-separated values."_s,
         {QCommandLineOption(u"html"_s, u"Write a bookmark file that browsers import."_s),
          QCommandLineOption(u"csv"_s, u"Write comma-separated values."_s)},
         1, 1, exportCommand,
         [](const QCommandLineParser &parser) { return parser.isSet(u"html"_s) != parser.isSet(u"csv"_s); }},
        {u"backup"_s, u"FILE"_s, u"Writes a consistent copy of the bookmark database."_s, {}, 1, 1, backupCommand},
        {u"sync-setup"_s, u"URL|FOLDER [--user NAME [--password-stdin]]"_s,
         u"Sets where the bookmarks are synced: a folder that another program keeps in step between machines, "
         "or a WebDAV address; checks that it can be used."_s,
         {QCommandLineOption(u"user"_s, u"The user name on the WebDAV server."_s, u"NAME"_s),
          QCommandLineOption(u"password-stdin"_s,
              u"Read the user's password from standard input and keep it in the desktop's keyring "
              "(without one, put it in ~/.netrc)."_s)},
         1, 1, syncSetupCommand},
        {u"sync"_s, u"[--dry-run] [--yes]"_s,
         u"Syncs the bookmarks with the place set by sync-setup, printing each change received and sent."_s,
         {QCommandLineOption(u"dry-run"_s, u"Print what would be received and sent; change nothing."_s),
          QCommandLineOption(u"yes"_s, u"Allow a sync that deletes more than a fifth of the bookmarks."_s)},
         0, 0, syncCommand},
    };
    return list;
}

QString overview()
{
    QString text = u"Usage: pellux-cli COMMAND [ARGUMENTS]\n\nPellux's bookmarks from the command line.\n\n"
                   "Commands:\n"_s;
    for (const Command &command : commands())
        text += u"  %1 %2\n      %3\n"_s.arg(command.name, command.syntax, command.description);
    return text + u"\nRun pellux-cli COMMAND --help for a command's options.\n"_s;
}

} // namespace

int runPelluxCli(const QStringList &arguments)
{
    // The first argument is the program's own name. With no command this is an empty string, which
    // matches no row and ends in the message for a missing command.
    const QString name = arguments.value(1);
    if (name == u"--help"_s || name == u"-h"_s) {
        out() << overview();
        return Success;
    }
    if (name == u"--version"_s) {
        out() << "pellux-cli " << PELLUX_VERSION << "\n";
        return Success;
    }
    const auto command = std::find_if(commands().begin(), commands().end(),
                                      [&](const Command &candidate) { return candidate.name == name; });
    if (command == commands().end()) {
        // The overview goes to standard error here, whereas an explicit --help prints it as a
        // result on standard output.
        err() << (name.isEmpty() ? u"pellux-cli: no command given"_s : u"pellux-cli: unknown command \"%1\""_s.arg(name))
              << "\n\n" << overview();
        return BadUsage;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(command->description);
    parser.addHelpOption();
    parser.addOptions(command->options);
    parser.addPositionalArgument(command->syntax, {}, command->syntax);
    QStringList commandLine = arguments.mid(1);
    // The parser takes the first element as the program's name and does not interpret it. Turning
    // "add --category News URL" into "pellux-cli add" followed by the rest makes the help text
    // show the full command and keeps "add" out of the positional arguments.
    commandLine.first() = u"pellux-cli "_s + name;
    // The parser's process() would print and exit on its own; parse() returns, so the exit codes
    // stay those of this tool. It also means that --help has to be answered by hand.
    if (!parser.parse(commandLine))
        return fail(parser.errorText(), BadUsage);
    // Answered before the arguments are counted, or asking for the help of a command that needs
    // arguments would give a usage error.
    if (parser.isSet(u"help"_s)) {
        out() << parser.helpText();
        return Success;
    }
    const qsizetype count = parser.positionalArguments().size();
    if (count < command->minimumArguments || (command->maximumArguments >= 0 && count > command->maximumArguments))
        return fail(u"usage: pellux-cli %1 %2"_s.arg(name, command->syntax), BadUsage);
    if (command->usable && !command->usable(parser))
        return fail(u"usage: pellux-cli %1 %2"_s.arg(name, command->syntax), BadUsage);

    // From here on files may be created, since start-up writes default settings and a new database
    // where there are none. Everything that can be refused from the command line alone has been
    // refused by now.
    AppState state;
    state.CheckLinks();
    // No message is needed, as start-up has already reported the failed connection through Alert,
    // which writes to standard error when no sink is installed.
    if (!state.database().isConnected())
        return Failure;
    // Declared after the state, so it is destroyed first and its stores never outlive the database
    // they refer to.
    Session session(state);
    return command->run(session, parser);
}
