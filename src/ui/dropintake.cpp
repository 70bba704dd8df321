/*
 * Turns dropped or pasted data into a list of items and feeds them through a queue to a download
 * callback. The path runs from add(), which queues items and starts the timer, through runSlice(),
 * which takes a limited batch and restarts the timer while items are left, to take(), which finds
 * an item's address, and download(), which checks it before handing it on. Files pass through the
 * shortcut readers, which return an empty optional wherever no address can be had. The queue and
 * the in-slice flag are the state that add(), stop() and the slices share.
 */
#include "ui/dropintake.h"

#include "app/additions.h"
#include "plist/plist.h"
#include "web/address.h"
#include "web/basepath.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

QList<DroppedItem> droppedItems(const QMimeData *data)
{
    QList<DroppedItem> items;
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        for (const QUrl &url : urls) {
            if (url.isLocalFile())
                items.append(DroppedItem::fromFile(url.toLocalFile()));
            else if (!url.isEmpty())
                items.append(DroppedItem::fromText(url.toString(QUrl::FullyEncoded)));
        }
    }
    // Text is only a fallback: a dragged link often carries its address both as URL and as text,
    // and reading both would take it in twice.
    if (items.isEmpty() && data->hasText())
        items.append(DroppedItem::fromText(data->text()));
    // The result is never empty: data with neither URLs nor text gives one blank item, which
    // take() later answers with an alert.
    if (items.isEmpty())
        items.append(DroppedItem());
    return items;
}

QList<DroppedItem> pastedItems(const QMimeData *data)
{
    if (data->hasUrls() || !data->hasText())
        return droppedItems(data);
    QList<DroppedItem> items;
    const QStringList lines = data->text().split(u'\n');
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            items.append(DroppedItem::fromText(line.trimmed()));
    }
    // Text made only of blank lines leaves no items here, and droppedItems() then returns that
    // text as a single item.
    return items.isEmpty() ? droppedItems(data) : items;
}

QString droppedText(const QList<DroppedItem> &items)
{
    if (items.isEmpty())
        return {};
    const DroppedItem &first = items.constFirst();
    // A file is given as a file: URL, so that the caller can judge it in the same form as a web
    // address.
    if (first.hasFile)
        return QUrl::fromLocalFile(first.file).toString(QUrl::FullyEncoded);
    return first.text;
}

namespace Shortcut {
namespace {

    // Reads at most ReadLimit bytes; empty for a directory or a file that cannot be opened.
    std::optional<QByteArray> readPrefix(const QString &path, bool *complete)
    {
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The end of the file tells whether everything was read: a file of exactly 262144 bytes is
        // complete, one byte more and it is not.
        QByteArray bytes = file.read(ReadLimit);
        *complete = file.atEnd();
        return bytes;
    }

    // An internet location is a property list whose "URL" string is the address. It is read from a
    // private copy, so that reading never writes beside the user's file (a binary list is converted
    // through a copy next to the file it reads).
    std::optional<QString> inetlocAddress(const QString &path)
    {
        bool complete = false;
        const std::optional<QByteArray> bytes = readPrefix(path, &complete);
        QTemporaryDir scratch;
        // An incomplete property list is refused as a whole, because one cut off in the middle
        // cannot be parsed; a ".url" text can still be used up to its last full line.
        if (!bytes || !complete || !scratch.isValid())
            return std::nullopt;
        const QString copy = scratch.filePath(u"location.plist"_s);
        QFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size())
            return std::nullopt;
        // Closing writes out what is still buffered; the parser opens the copy by its path and
        // would otherwise find it short.
        out.close();

        plist document(copy);
        if (document.error || !document.root)
            return std::nullopt;
        if (document.root->GetType(u"URL"_s).compare(u"string"_s, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        const QString address = document.root->GetString(u"URL"_s).trimmed();
        return address.isEmpty() ? std::nullopt : std::optional(address);
    }

} // namespace

QString extension(const QString &fileName)
{
    // "site.old.url" gives "url" and "name." gives an empty string; a file named just "url" gives
    // "url" too, so address() reads it as a shortcut.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.mid(dot + 1);
}

std::optional<QString> urlFileAddress(const QByteArray &text)
{
    // Lines end in CR LF, LF or CR; the key is compared ignoring case, as the format's readers do.
    const QString lines = QString::fromUtf8(text);
    // Splitting at LF and then at CR covers all three line ends; a CR LF pair only adds an empty
    // part, which matches no key.
    for (const QStringView line : QStringView(lines).split(u'\n')) {
        for (const QStringView part : line.split(u'\r')) {
            const QStringView entry = part.trimmed();
            if (entry.startsWith(u"URL="_s, Qt::CaseInsensitive)) {
                const QString address = entry.mid(4).trimmed().toString();
                return address.isEmpty() ? std::nullopt : std::optional(address);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> address(const QString &path)
{
    const QString kind = extension(QFileInfo(path).fileName());
    if (kind.compare(u"inetloc"_s, Qt::CaseInsensitive) == 0)
        return inetlocAddress(path);
    if (kind.compare(u"url"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    bool complete = false;
    std::optional<QByteArray> bytes = readPrefix(path, &complete);
    if (!bytes)
        return std::nullopt;
    // A line cut off by the limit is not looked at: its address could be cut short too.
    if (!complete) {
        // The later of the two breaks ends the last full line. With no break at all both searches
        // give -1 and the text becomes empty.
        const qsizetype lastBreak = std::max(bytes->lastIndexOf('\n'), bytes->lastIndexOf('\r'));
        bytes->truncate(lastBreak < 0 ? 0 : lastBreak);
    }
    return urlFileAddress(*bytes);
}

} // namespace Shortcut

DropIntake::DropIntake(Download download, QObject *parent)
    : QObject(parent)
    , m_download(std::move(download))
{
    // A single shot of zero milliseconds fires once the event loop is free again, so each further
    // slice has to start the timer anew.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &DropIntake::runSlice);
}

void DropIntake::add(const QList<DroppedItem> &items, const QString &table)
{
    // The table is kept with each item, so a later drop for another category does not redirect
    // those still waiting.
    for (const DroppedItem &item : items)
        m_queue.enqueue({ item, table });
    if (!m_queue.isEmpty())
        m_timer.start();
}

void DropIntake::stop()
{
    // Read before the queue is cleared, since being busy means nothing more than having queued
    // items.
    const bool wasBusy = isBusy();
    m_queue.clear();
    m_timer.stop();
    // Within a slice (a message box of an item runs its own event loop) the slice ends the intake.
    if (wasBusy && !m_inSlice)
        emit finished();
}

void DropIntake::runSlice()
{
    // An alert shown by take() runs an event loop in which the timer can fire again. That call is
    // dropped; the outer slice restarts the timer if items are left.
    if (m_inSlice)
        return;
    m_inSlice = true;
    QElapsedTimer slice;
    slice.start();
    // The queue is tested again for each item, because stop() or add() may have changed it during
    // take(). Time is looked at only between items, so one slow item can exceed the 15 ms.
    for (int n = 0; n < SliceItems && !m_queue.isEmpty() && slice.elapsed() < SliceMs; ++n) {
        take(m_queue.dequeue());
        ++m_taken;
    }
    m_inSlice = false;
    if (m_queue.isEmpty()) {
        emit finished();
    } else {
        emit progressed();
        m_timer.start();
    }
}

void DropIntake::take(const Entry &entry)
{
    const DroppedItem &item = entry.item;
    if (item.hasFile) {
        emit itemStarted(QFileInfo(item.file).fileName());
        // A file that yields no address is passed over without an alert.
        if (const std::optional<QString> address = Shortcut::address(item.file))
            download(*address, entry.table);
    } else if (item.hasText) {
        emit itemStarted(item.text);
        download(item.text, entry.table);
    } else {
        Additions::Alert(u"Can't retrieve URL."_s);
    }
}

void DropIntake::download(const QString &address, const QString &table)
{
    if (isTypedWebAddress(address))
        m_download(address, table);
    else
        Additions::Alert(QString(BadAddress));
}
