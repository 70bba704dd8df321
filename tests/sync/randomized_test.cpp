/*
 * Random edits, deletions, visits and syncs on three machines run against one shared folder, and
 * the result is compared with a small model kept alongside. step() picks a machine and an action;
 * field edits wait in m_pending until that machine syncs, when sync() copies them to m_latest as
 * the expected values. check() makes sense only after closing rounds of syncs have spread the
 * changes to all machines. The seeds are fixed, so a failing run draws the same random numbers
 * again.
 */
#include "machine.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <array>

using namespace pellux::sync;
using namespace Qt::Literals::StringLiterals;

namespace {

const QStringList Categories { u"Work"_s, u"Home"_s };

// A bookmark as one machine's snapshot line shows it.
struct Seen {
    QString handle, category, address, title, note;
    int visits;
};

Seen seen(const QString &line)
{
    const QStringList parts = line.split(u'|');
    return { parts[0], parts[1], parts[2], parts[3], parts[4], parts[5].toInt() };
}

enum Edited { Title, Note, Category };

// Three machines editing at random and syncing in random order through one folder, with what the
// edits should leave: the value of each field last changed, where "last" is the order in which the
// syncs found the changes.
class Simulation {
public:
    explicit Simulation(quint32 seed)
        : m_random(seed)
    {
        for (Machine &machine : m_machines)
            for (const QString &category : Categories)
                machine.category(category);
    }

    void step()
    {
        const int m = int(m_random.bounded(3));
        Machine &machine = m_machines[size_t(m)];
        const QStringList lines = machine.snapshot();
        // Without bookmarks the bound is 1, so the action is 0, an add, and the pick below always
        // has a line to choose from. Otherwise actions run from 0 to 6, and 6 falls to the
        // default, a sync.
        const int action = int(m_random.bounded(lines.isEmpty() ? 1 : 7));
        if (action == 0)
            return add(m);
        const Seen picked = seen(lines.at(int(m_random.bounded(lines.size()))));
        // The counter only rises, so no two edits share a value and a match in check() points to
        // one edit.
        const QString fresh = u"v%1"_s.arg(++m_counter);
        switch (action) {
        case 1:
            // SaveMark takes all the fields, so the others are passed back as the snapshot showed
            // them and just the title changes.
            ASSERT_TRUE(machine.store.SaveMark(picked.category, picked.handle, fresh, picked.address, picked.note));
            return edit(m, picked.handle, Title, fresh);
        case 2:
            ASSERT_TRUE(machine.store.SaveMark(picked.category, picked.handle, picked.title, picked.address, fresh));
            return edit(m, picked.handle, Note, fresh);
        case 3: {
            const QString to = Categories.at(1 - int(Categories.indexOf(picked.category)));
            ASSERT_TRUE(machine.store.moveMarks(picked.category, { picked.handle }, to));
            return edit(m, picked.handle, Category, to);
        }
        case 4:
            ASSERT_EQ(machine.store.DeleteMark(picked.category, { picked.handle }), 1);
            m_deleted.insert(picked.handle);
            // Edits of this bookmark that this machine has not synced vanish with it, so they must
            // not become expected values at its next sync.
            m_pending[size_t(m)].removeIf([&](const auto &pending) { return pending.key().first == picked.handle; });
            return;
        case 5:
            // Counted at once rather than at the sync: visits from different machines add up, they
            // do not replace each other.
            ++m_visits[picked.handle];
            ASSERT_TRUE(machine.store.recordVisit(picked.category, picked.handle, QDateTime::currentDateTimeUtc()));
            return;
        default:
            sync(m);
        }
    }

    void sync(int m)
    {
        const SyncReport report = m_machines[size_t(m)].sync(m_folder.engine, { false, true });
        ASSERT_TRUE(report.ok) << report.error.toStdString();
        const qint64 foundAt = Machine::now();
        // A later sync overwrites an earlier one, whatever the order of the edits. If machine 0
        // sets a title to v5, machine 1 sets v6 and syncs, and then machine 0 syncs, v5 is
        // expected.
        for (auto it = m_pending[size_t(m)].cbegin(); it != m_pending[size_t(m)].cend(); ++it)
            m_latest[it.key()] = { foundAt, it.value() };
        // Left in place, old edits would count as new at this machine's next sync and hide later
        // ones from other machines.
        m_pending[size_t(m)].clear();
    }

    void check()
    {
        const QStringList lines = m_machines[0].snapshot();
        for (Machine &machine : m_machines)
            EXPECT_EQ(machine.snapshot(), lines);
        QSet<QString> handles, addresses;
        for (const QString &line : lines) {
            const Seen bookmark = seen(line);
            EXPECT_FALSE(addresses.contains(bookmark.address)) << "twice: " << line.toStdString();
            handles.insert(bookmark.handle);
            addresses.insert(bookmark.address);
            const auto latest = [&](Edited field) { return m_latest.value({ bookmark.handle, field }).second; };
            if (!latest(Title).isEmpty()) {
                EXPECT_EQ(bookmark.title, latest(Title)) << line.toStdString();
            }
            // A prefix is enough, as a merged note may go on after the expected text. With no edit
            // recorded the prefix is empty and fits any note.
            EXPECT_TRUE(bookmark.note.startsWith(latest(Note))) << line.toStdString();
            if (!latest(Category).isEmpty()) {
                EXPECT_EQ(bookmark.category, latest(Category)) << line.toStdString();
            }
            // A bookmark deleted on one machine can still be here, and its visit count is then not
            // predicted.
            if (!m_deleted.contains(bookmark.handle)) {
                EXPECT_EQ(bookmark.visits, m_visits.value(bookmark.handle)) << line.toStdString();
            }
        }
        for (const QString &handle : std::as_const(m_added))
            EXPECT_TRUE(m_deleted.contains(handle) || handles.contains(handle)) << "lost: " << handle.toStdString();
    }

private:
    void add(int m)
    {
        const QString handle = u"m%1-%2"_s.arg(m).arg(++m_counter);
        const QString category = Categories.at(int(m_random.bounded(2)));
        ASSERT_TRUE(m_machines[size_t(m)].add(category, handle, u"https://e%1.example/"_s.arg(m_counter)));
        m_added.append(handle);
    }

    void edit(int m, const QString &handle, Edited field, const QString &value)
    {
        m_pending[size_t(m)].insert({ handle, field }, value);
    }

    QRandomGenerator m_random;
    SharedFolder m_folder;
    std::array<Machine, 3> m_machines;
    int m_counter = 0;
    QStringList m_added;
    QSet<QString> m_deleted;
    QHash<QString, int> m_visits;
    std::array<QHash<std::pair<QString, Edited>, QString>, 3> m_pending; // edits not synced yet
    QHash<std::pair<QString, Edited>, std::pair<qint64, QString>> m_latest; // found at, value
};

} // namespace

TEST(Randomized, ThreeMachinesEditingAndSyncingInAnyOrderEndTheSame)
{
    for (const quint32 seed : { 1u, 2u, 3u, 4u }) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Simulation simulation(seed);
        // A failed ASSERT inside step() returns from step() alone, so the loop has to look for the
        // failure itself.
        for (int i = 0; i < 60 && !testing::Test::HasFatalFailure(); ++i)
            simulation.step();
        // After the first round the folder holds the changes of all three, but machine 0 synced
        // before 1 and 2 had sent theirs. The second round brings those back.
        for (int round = 0; round < 2; ++round)
            for (int m = 0; m < 3; ++m)
                simulation.sync(m);
        simulation.check();
    }
}
