/*
 * Joins two sync documents into one, judged against the last state they had in common. The merge
 * first settles handles on a copy of the local document, so that bookmarks to be combined share a
 * handle and different ones do not. It then walks the sorted handles, combining bookmarks live on
 * both sides field by field and weighing live ones against tombstones. Categories come last,
 * because they depend on which bookmarks survived. No clock is read: times come from the documents
 * alone, so a repeated merge gives the same stamps.
 */
#include "sync/merge.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace pellux::sync {

namespace {

    // Fields whose losing text is kept: the ones the user writes.
    bool keepsLosingText(Field field)
    {
        return field == Field::Title || field == Field::Address || field == Field::Note;
    }

    // The kept value already carries the lost one: the same, or a note the lost note was appended to.
    bool holds(Field field, const Stamped &kept, const Stamped &lost)
    {
        // Any note starts with an empty one, so a lost empty note is never a conflict.
        return kept.value == lost.value
            || (field == Field::Note && kept.value.toString().startsWith(lost.value.toString()));
    }

    QString comparable(const QJsonValue &value)
    {
        // The array is needed because QJsonDocument is built from an array or an object, not a
        // bare value. The order is that of text, so 10 sorts before 9; it serves to break ties
        // alike, not to rank values.
        return QString::fromUtf8(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact));
    }

    // The later change wins; on equal times the greater value, so that both sides choose alike.
    const Stamped &winner(const Stamped &a, const Stamped &b)
    {
        if (a.changed != b.changed)
            return a.changed > b.changed ? a : b;
        return comparable(a.value) >= comparable(b.value) ? a : b;
    }

    QString conflictMarker(const Conflict &conflict)
    {
        return u"\n[Sync conflict: the other %1 was \"%2\"]"_s.arg(fieldName(conflict.field), conflict.lost);
    }

    struct BookmarkMerge {
        SyncBookmark bookmark;
        QList<Conflict> conflicts;
    };

    BookmarkMerge mergeBookmark(
        const QString &handle, const SyncBookmark &a, const SyncBookmark &b, const SyncBookmark *base)
    {
        BookmarkMerge result { a, {} };
        SyncBookmark &merged = result.bookmark;
        qint64 latestConflict = 0;
        for (Field field : AllFields) {
            const Stamped &kept = winner(a.at(field), b.at(field));
            // The winner is a reference to one of the two arguments, so comparing addresses tells
            // which side lost even when both stamps are equal.
            const Stamped &lost = &kept == &a.at(field) ? b.at(field) : a.at(field);
            merged.at(field) = kept;
            // The winner's time is at least the loser's, so a loser newer than base means both
            // sides changed. With base at 100, times 150 and 200 can conflict, 100 and 200 cannot.
            // Without a base, -1 lets even a stamp of 0 count as a change.
            const qint64 baseTime = base ? base->at(field).changed : -1;
            if (keepsLosingText(field) && lost.changed > baseTime && !holds(field, kept, lost)) {
                result.conflicts.append({ handle, field, kept.value.toString(), lost.value.toString() });
                latestConflict = std::max({ latestConflict, kept.changed, lost.changed });
            }
        }
        // Counts are compared per device, not summed: A:5, B:2 against A:4, B:3 gives A:5, B:3, so
        // 8 visits in total. A device missing from one side reads as 0.
        for (auto it = b.visits.cbegin(); it != b.visits.cend(); ++it)
            merged.visits[it.key()] = std::max(merged.visits.value(it.key()), it.value());
        merged.lastVisit = std::max(a.lastVisit, b.lastVisit);

        Stamped &note = merged.at(Field::Note);
        QString text = note.value.toString();
        // A marker already in the note is not added again, so merging a note that carries it does
        // not make it grow.
        for (const Conflict &conflict : std::as_const(result.conflicts))
            if (!text.contains(conflictMarker(conflict)))
                text += conflictMarker(conflict);
        // The new time is one past the newest involved, so the note with its markers beats both
        // notes it came from in a later merge. Title changes at 150 and 200 with a note at 120
        // give 201.
        if (text != note.value.toString())
            note = { text, std::max(note.changed, latestConflict) + 1 };
        return result;
    }

    // A live bookmark changed since base, so that its deletion elsewhere does not win.
    bool editedSince(const SyncBookmark &bookmark, const SyncBookmark *base)
    {
        // Times alone do not count as an edit, as the content comparison ignores them. Visits are
        // also compared by device, because that comparison sees only their total.
        return !base || !bookmark.sameContent(*base) || bookmark.visits != base->visits;
    }

    QString derivedHandle(const QString &handle, const QString &address)
    {
        // The suffix depends on nothing but the address, so the same collision leads to the same
        // new handle on every run.
        const QByteArray digest = QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex();
        return handle + u'-' + QString::fromLatin1(digest.left(8));
    }

    void rename(SyncDocument &document, const QString &from, const QString &to, QMap<QString, QString> *record)
    {
        // The old handle must be present: take gives a default bookmark for a missing one, which
        // would then be inserted. A bookmark already under the new handle is replaced.
        document.bookmarks.insert(to, document.bookmarks.take(from));
        if (record)
            record->insert(from, to);
    }

    QString placeOf(const SyncBookmark &bookmark)
    {
        // The line break keeps the two parts apart, so that "ab" with "c" differs from "a" with
        // "bc".
        return bookmark.text(Field::Category) + u'\n' + bookmark.text(Field::Address);
    }

    // A first sync: a bookmark that this machine holds under another handle than the shared copy, in
    // the same category, takes the shared copy's handle, which other machines know already.
    void matchByAddress(SyncDocument &local, const SyncDocument &remote, QMap<QString, QString> &localRenames)
    {
        // Remote handles that local also has are left out, since those bookmarks are paired by
        // handle already.
        QMap<QString, QString> remoteByPlace;
        for (auto it = remote.bookmarks.cbegin(); it != remote.bookmarks.cend(); ++it)
            if (!local.bookmarks.contains(it.key()))
                remoteByPlace.insert(placeOf(it.value()), it.key());
        // The keys are copied first because renaming changes the map during the loop.
        const QStringList localHandles = local.bookmarks.keys();
        for (const QString &localHandle : localHandles) {
            if (remote.bookmarks.contains(localHandle))
                continue;
            // Taking the entry out gives a remote handle to one local bookmark at most; a second
            // one at the same place finds nothing and keeps its own handle.
            const QString remoteHandle = remoteByPlace.take(placeOf(local.bookmarks.value(localHandle)));
            if (!remoteHandle.isEmpty())
                rename(local, localHandle, remoteHandle, &localRenames);
        }
    }

    // Two different bookmarks made apart under one handle: this machine's moves to a handle of its own,
    // as the shared copy's is known elsewhere already.
    void separateCollisions(
        SyncDocument &local, const SyncDocument &remote, const SyncDocument *base, QMap<QString, QString> &localRenames)
    {
        const QStringList handles = local.bookmarks.keys();
        for (const QString &handle : handles) {
            // A handle known to base is one bookmark whose address was edited, so differing
            // addresses are left to the field merge. Only handles that base lacks can be
            // collisions.
            if (!remote.bookmarks.contains(handle) || (base && base->bookmarks.contains(handle)))
                continue;
            const QString address = local.bookmarks.value(handle).text(Field::Address);
            if (address != remote.bookmarks.value(handle).text(Field::Address))
                rename(local, handle, derivedHandle(handle, address), &localRenames);
        }
    }

    void mergeCategories(
        const SyncDocument &local, const SyncDocument &remote, const SyncDocument *base, SyncDocument &merged)
    {
        QMap<QString, qint64> deleted = local.deletedCategories;
        for (auto it = remote.deletedCategories.cbegin(); it != remote.deletedCategories.cend(); ++it)
            deleted[it.key()] = std::max(deleted.value(it.key()), it.value());
        // Taken from the merged bookmarks, so these must be complete before this runs.
        QSet<QString> holding;
        for (const SyncBookmark &bookmark : std::as_const(merged.bookmarks))
            holding.insert(bookmark.text(Field::Category));
        // A category made since base outlives its deletion elsewhere, as one that holds bookmarks does.
        const auto live = [&](const QString &name) {
            // A deletion takes effect only when base had the category and no merged bookmark is in
            // it. Without a base no category is dropped.
            return !deleted.contains(name) || holding.contains(name) || !base || !base->categories.contains(name);
        };
        for (const QString &name : local.categories + remote.categories + holding)
            if (live(name))
                merged.categories.insert(name);
        // Deletions of categories that stayed are forgotten, so no name is in both sets.
        for (auto it = deleted.cbegin(); it != deleted.cend(); ++it)
            if (!merged.categories.contains(it.key()))
                merged.deletedCategories.insert(it.key(), it.value());
    }

} // namespace

// Works on its own copy and moves live bookmarks only; tombstones keep their handles.
SyncDocument renamed(SyncDocument document, const QMap<QString, QString> &renames)
{
    for (auto it = renames.cbegin(); it != renames.cend(); ++it)
        rename(document, it.key(), it.value(), nullptr);
    return document;
}

MergeResult merge(
    const SyncDocument &localState, const SyncDocument &remoteState, const std::optional<SyncDocument> &base)
{
    MergeResult result;
    SyncDocument local = localState;
    const SyncDocument &remote = remoteState;
    const SyncDocument *common = base ? &*base : nullptr;
    if (!common)
        matchByAddress(local, remote, result.localRenames);
    // Comes after the matching, whose pairs now share handle and address and so are not split
    // again.
    separateCollisions(local, remote, common, result.localRenames);

    // In order, so that conflicts are listed alike on every run.
    QStringList handles
        = local.bookmarks.keys() + local.tombstones.keys() + remote.bookmarks.keys() + remote.tombstones.keys();
    handles.sort();
    handles.removeDuplicates();
    for (const QString &handle : std::as_const(handles)) {
        const SyncBookmark *baseBookmark = common ? common->find(handle) : nullptr;
        const SyncBookmark *localLive = local.find(handle);
        const SyncBookmark *remoteLive = remote.find(handle);
        std::optional<SyncBookmark> live;
        if (localLive && remoteLive) {
            BookmarkMerge both = mergeBookmark(handle, *localLive, *remoteLive, baseBookmark);
            live = both.bookmark;
            result.conflicts += both.conflicts;
        } else if (localLive || remoteLive) {
            // Absence from one side is not a deletion; only a tombstone is.
            live = localLive ? *localLive : *remoteLive;
        }
        // A missing tombstone reads as 0, which stands for "not deleted" below.
        const qint64 deletedAt = std::max(local.tombstones.value(handle), remote.tombstones.value(handle));
        // An edit beats a deletion whatever their times. With a tombstone at 300, an untouched
        // bookmark becomes that tombstone, while one whose title changed at 250 stays live and the
        // tombstone is dropped. A handle live on neither side came from a tombstone list, so its
        // time is kept.
        if (live && (deletedAt == 0 || editedSince(*live, baseBookmark)))
            result.merged.bookmarks.insert(handle, *live);
        else
            result.merged.tombstones.insert(handle, deletedAt);
    }
    mergeCategories(local, remote, common, result.merged);
    return result;
}

} // namespace pellux::sync
