/*
 * Follows each bookmark of an import by its tag: add puts it under way, a page failure marks it,
 * and the end of its road moves it to the failed or the titled count. The summary goes out once
 * close has given the number of categories and nothing is under way, whichever comes last.
 */
#include "retrieval/importtally.h"

#include "retrieval/retrieval.h"

using namespace Qt::Literals::StringLiterals;

ImportTally::ImportTally(Retrieval &retrieval, QObject *parent)
    : QObject(parent)
{
    // The retrieval also reports roads that are not part of this import; their tags are passed
    // over.
    connect(&retrieval, &Retrieval::pageFailed, this, [this](int tag) {
        if (m_underWay.contains(tag))
            m_failedPages.insert(tag);
    });
    connect(&retrieval, &Retrieval::finished, this, &ImportTally::finish);
}

void ImportTally::add(int tag)
{
    ++m_bookmarks;
    if (tag < 0)
        ++m_failed;
    else
        m_underWay.insert(tag);
}

void ImportTally::close(int categories)
{
    m_categories = categories;
    announceWhenEnded();
}

void ImportTally::finish(int tag)
{
    if (!m_underWay.remove(tag))
        return;
    // Retrieval emits pageFailed before finished, so a failed page is already marked here.
    if (m_failedPages.remove(tag))
        ++m_failed;
    else
        ++m_titled;
    announceWhenEnded();
}

void ImportTally::announceWhenEnded()
{
    if (m_categories < 0 || !m_underWay.isEmpty())
        return;
    emit done(summary(m_bookmarks, m_categories, m_titled, m_failed));
    // Back at -1, the summary is not sent again until close is called anew.
    m_categories = -1;
}

QString ImportTally::summary(int bookmarks, int categories, int titled, int failed)
{
    return u"Imported %1 %2 into %3 %4: %5 titled, %6 failed."_s.arg(bookmarks)
        .arg(bookmarks == 1 ? u"bookmark"_s : u"bookmarks"_s)
        .arg(categories)
        .arg(categories == 1 ? u"category"_s : u"categories"_s)
        .arg(titled)
        .arg(failed);
}
