#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class RtfByteStream;

// The font table of an RTF document: parallel arrays indexed together. Index 0 is a placeholder, so the
// document's fonts occupy indexes 1 to count().
class RtfFont {
public:
    RtfFont();

    QStringList name;
    QList<qint32> id;
    QStringList family; // "froman", "fswiss" ... as written, or empty
    QList<qint32> charset; // -1 when the entry gives none

    // Reads the table's group after its "fonttbl" word; false when the input ends before the group does.
    bool parse(RtfByteStream &stream);
    int count() const { return int(id.size()) - 1; }
    // An installed font for the font number: its own name, else a substitute for its family, else "System".
    QString getfont(qint32 fontNumber) const;
    qint32 getcharset(qint32 fontNumber) const;
    qint32 getid(const QString &fontName) const;
    void addfont(const QString &fontName);
    QString getstring() const;

    // The fonts installed on this system, lower-cased; none without a GUI application.
    static QSet<QString> installedFonts();

private:
    int indexOf(qint32 fontNumber) const;
    void append(qint32 fontId, const QString &fontName, const QString &fontFamily, qint32 fontCharset);
    bool isInstalled(const QString &fontName) const;

    mutable std::optional<QSet<QString>> m_installed;
};
