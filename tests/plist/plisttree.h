#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>
#include <ostream>

class plistDict;

// The tree under a node in the canonical JSON form that tests/data/plist/canon.py prints for
// Python's plistlib: scalars as [type, text], data as base64 of its bytes, dates as their fields.
QJsonValue canonicalTree(plistDict &node);

// What plistlib reads from a file, in the same form; nothing when plistlib rejects it.
std::optional<QJsonValue> plistlibTree(const QString &file);

// Adds a test failure for every difference, named by its path; reals compare as numbers.
void expectSameTree(const QJsonValue &ours, const QJsonValue &theirs, const QString &path = QStringLiteral(":root"));

// The bytes of a file, for checking that reading left it alone.
QByteArray fileBytes(const QString &path);

// Lets GoogleTest print texts readably.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
