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
// a ">"; only meta tags with double-quoted attributes and the name before the content are read.
void GetTags(const QString &source, qsizetype index, HTTPTags &tags);

// Decodes HTML character references in one pass: every HTML 4 named entity and "&apos;" (names
// matched exactly, else ignoring case), and decimal and hexadecimal numeric references. Anything
// else, and any "&" that starts no reference, stays as it is.
QString ParseHTML(const QString &text);
