#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class Retrieval;

// The bookmarks of one import counted as their roads end: how many came in, into how many
// categories, how many got their page and how many did not. Announces the summary once the import
// has handed over its last bookmark and the last road has ended.
class ImportTally : public QObject {
    Q_OBJECT

public:
    explicit ImportTally(Retrieval &retrieval, QObject *parent = nullptr);

    // A bookmark of the import by its download row; -1 for one that could not be written.
    void add(int tag);
    // Every bookmark has been handed over, into that many categories.
    void close(int categories);

    // "Imported 12 bookmarks into 2 categories: 11 titled, 1 failed."
    static QString summary(int bookmarks, int categories, int titled, int failed);

signals:
    void done(const QString &summary);

private:
    void finish(int tag);
    void announceWhenEnded();

    QSet<int> m_underWay;
    QSet<int> m_failedPages;
    int m_bookmarks = 0;
    int m_titled = 0;
    int m_failed = 0;
    int m_categories = -1; // -1 while bookmarks may still come
};
