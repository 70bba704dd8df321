#pragma once

#include <QString>
#include <QStringList>

// Title, keywords and description of every download of the run, parallel to the rows of the
// download table: element i belongs to row i. Element 0 belongs to the unused row 0.
struct HTTPTags {
    QStringList Title { QString() };
    QStringList Keywords { QString() };
    QStringList Description { QString() };

    // Appends one empty element to each array and returns its index.
    qsizetype append();
};

// Scans the head of a page for its title and its meta keywords and description, writing what it
// finds into element index of tags. The scan ends at "</head>", at an empty tag, or at a "<" without
// a ">". Attributes are read as a browser reads them; the first title counts, and so do the first
// keywords and description that are not empty. A page without a title or description gives those
// of its social cards (og: or twitter:). Entities are decoded in the title and description; the
// keywords stay as written.
void GetTags(const QString &source, qsizetype index, HTTPTags &tags);

// The same from a downloaded page's bytes, read as decodePage reads them; only as much of the page
// is made text as the scan needs.
void GetPageTags(const QByteArray &body, const QByteArray &contentType, bool cutOff, qsizetype index, HTTPTags &tags);

// Decodes HTML character references in one pass: every HTML 4 named entity and "&apos;" (names
// matched exactly, else ignoring case), and decimal and hexadecimal numeric references. Anything
// else, and any "&" that starts no reference, stays as it is.
QString ParseHTML(const QString &text);
