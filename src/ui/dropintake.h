#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class QMimeData;

// One item of a drop: a file, a text (a web address), or neither.
struct DroppedItem {
    QString file; // a local path
    QString text;
    bool hasFile = false;
    bool hasText = false;

    static DroppedItem fromFile(const QString &path) { return { path, {}, true, false }; }
    static DroppedItem fromText(const QString &text) { return { {}, text, false, true }; }
};

// What a drop carries, as items: every URL is one item (a local file, or the address as text), and
// without URLs the whole text is one item.
QList<DroppedItem> droppedItems(const QMimeData *data);
// What a paste carries: a drop's items when it has URLs, else one address per line of its text.
QList<DroppedItem> pastedItems(const QMimeData *data);
// The text a drop is judged by before it is taken in: its first item's address or text.
QString droppedText(const QList<DroppedItem> &items);

// Reading the address of an internet-shortcut file.
namespace Shortcut {

// Files larger than this are no shortcut; of a ".url" file only this much is looked at.
constexpr qint64 ReadLimit = 256 * 1024;

// The part of a file name after its last ".", or the whole name when it has none.
QString extension(const QString &fileName);
// The value of the "URL=" line of a ".url" text, trimmed; empty when it has none.
std::optional<QString> urlFileAddress(const QByteArray &text);
// The address of a ".url" or ".inetloc" file; empty for any other file and for one that cannot
// be read or holds no address.
std::optional<QString> address(const QString &path);

} // namespace Shortcut

// Takes the items of drops in, in order, a slice at a time through the event loop, so that a drop
// of thousands of items leaves the windows responsive. Each item with an address is handed to the
// download function with the table of its drop; an item with neither file nor text, or with an
// address that is no web address, is reported.
// Stopping forgets the items not yet taken in; those taken in stay.
class DropIntake : public QObject {
    Q_OBJECT

public:
    using Download = std::function<void(const QString &address, const QString &table)>;

    // A slice ends after this time or this many items, whichever comes first, so that the event
    // loop gets its turn.
    static constexpr int SliceMs = 15;
    static constexpr int SliceItems = 100;

    explicit DropIntake(Download download, QObject *parent = nullptr);

    void add(const QList<DroppedItem> &items, const QString &table);
    void stop();
    bool isBusy() const { return !m_queue.isEmpty(); }
    int pending() const { return int(m_queue.size()); }
    int taken() const { return m_taken; }

signals:
    // An item is being taken in: its file name or text.
    void itemStarted(const QString &item);
    // A slice ended with items left.
    void progressed();
    // Every item added so far is taken in, or the intake was stopped.
    void finished();

private:
    struct Entry {
        DroppedItem item;
        QString table;
    };

    void runSlice();
    void take(const Entry &entry);
    // Hands an item's address on, or tells that it is none Pellux can fetch.
    void download(const QString &address, const QString &table);

    Download m_download;
    QQueue<Entry> m_queue;
    QTimer m_timer;
    int m_taken = 0;
    bool m_inSlice = false;
};
