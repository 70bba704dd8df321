#pragma once

#include <QString>
#include <QStringList>

class Database;
class QIODevice;
struct BookmarkLife;

// Writes every category with its bookmarks to a file another program reads: a bookmark file in
// the HTML form every browser imports (one folder per category), or comma-separated values.
// Files are replaced whole or not at all.
class BookmarkExport {
public:
    enum class Format { Html, Csv };

    explicit BookmarkExport(Database &db);

    // Writes to an open device; false when the device fails.
    bool write(Format format, QIODevice &device);
    // Writes a file, replacing any file of that name only when everything is written. On failure
    // errorMessage() says why.
    bool save(Format format, const QString &path);
    QString errorMessage() const { return m_errorMessage; }

    // Column heads of the CSV form, in order: the bookmark's text, then its life (lifeFields).
    static const QStringList CsvColumns;
    // A bookmark's life as text: added, last opened, visits, favourite, last checked, why dead.
    // Times in ISO 8601, UTC; a time that never was, or a link that is not dead, is empty.
    static QStringList lifeFields(const BookmarkLife &life);

private:
    bool writeHtml(QIODevice &device);
    bool writeCsv(QIODevice &device);

    Database &m_db;
    QString m_errorMessage;
};
