/*
 * Keeps an RTF font table as parallel lists of numbers, names, families and charsets, joined by
 * position. parse or addfont fills them, the look-ups go from a font number to a position and from
 * there to a name or charset, and getstring writes the table out. Entry 0 is a filler from the
 * constructor, which searches and output skip by starting at 1. getfont also replaces a font this
 * machine lacks with one it has.
 */
#include "rtf/rtffont.h"

#include "rtf/rtfbytestream.h"
#include "rtf/rtfmodule.h"

#include <QFontDatabase>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;
using namespace RtfModule;

RtfFont::RtfFont()
{
    append(0, {}, {}, 0);
}

// The lists must grow together, or a position found in one would belong to another font, or to
// none, in the next.
void RtfFont::append(qint32 fontId, const QString &fontName, const QString &fontFamily, qint32 fontCharset)
{
    id.append(fontId);
    name.append(fontName);
    family.append(fontFamily);
    charset.append(fontCharset);
}

bool RtfFont::parse(RtfByteStream &stream)
{
    static const char *const families[] = { "froman", "fswiss", "fmodern", "fscript", "fdecor", "ftech", "fnil" };
    // The table's own opening brace has been read already: depth 1 is the table, 2 an entry, and 0
    // means the table is closed.
    int depth = 1;
    // Until the first font number is read, names, families and charsets go to the filler entry, so
    // the index is valid from the start.
    qsizetype current = 0;
    QByteArray word;
    qint32 param = 0;
    while (!stream.atEnd()) {
        const char c = stream.readByte();
        if (c == '{') {
            // A group inside an entry (alternative name, panose) holds nothing we use.
            if (++depth > 2) {
                RtfIgnoreGroup(stream);
                // The inner group's closing brace was read along with it and will not lower the
                // depth, so the entry's depth is put back here.
                depth = 2;
            }
        } else if (c == '}') {
            --depth;
        } else if (c == '\\') {
            param = 0;
            RtfParseCommand(stream, word, param);
            if (sameWord(word, "f")) {
                // A charset of -1 means that none was given; getstring leaves it out, as it does
                // 0.
                append(param, {}, {}, -1);
                current = id.size() - 1;
            } else if (sameWord(word, "fcharset")) {
                charset[current] = param;
            } else {
                for (const char *known : families) {
                    if (sameWord(word, known))
                        family[current] = QString::fromLatin1(word);
                }
            }
        } else if (c != '\r' && c != '\n') {
            // This byte is the first of the font's name and has to go back, or the name would lose
            // its first letter.
            stream.unread();
            name[current] = QString::fromLatin1(RtfParseLabel(stream));
        }
        if (depth == 0)
            return true;
    }
    // The data ended inside the table; the entries read so far stay in the lists.
    return false;
}

int RtfFont::indexOf(qint32 fontNumber) const
{
    // A font number is not a position: if the table's first entry is number 5, it is found at 1.
    // Of two entries with the same number the first wins.
    for (int i = 1; i <= count(); ++i) {
        if (id.at(i) == fontNumber)
            return i;
    }
    return -1;
}

QSet<QString> RtfFont::installedFonts()
{
    QSet<QString> fonts;
    // The font database needs a GUI application; the headless core treats no font as installed.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return fonts;
    for (const QString &fontFamily : QFontDatabase::families())
        fonts.insert(fontFamily.toLower());
    return fonts;
}

bool RtfFont::isInstalled(const QString &fontName) const
{
    // Filled at the first question and then kept, so fonts installed later go unnoticed.
    if (!m_installed)
        m_installed = installedFonts();
    return m_installed->contains(fontName.toLower());
}

QString RtfFont::getfont(qint32 fontNumber) const
{
    const int i = indexOf(fontNumber);
    if (i < 0)
        return u"System"_s;
    if (isInstalled(name.at(i)))
        return name.at(i);

    static const QHash<QString, QString> substitutes = {
        { u"froman"_s, u"Times"_s },
        { u"fswiss"_s, u"Helvetica"_s },
        { u"fmodern"_s, u"Courier"_s },
        { u"fscript"_s, u"Script"_s },
        { u"fdecor"_s, u"Zapf Chancery"_s },
        { u"ftech"_s, u"Symbol"_s },
    };
    // A missing font of family fswiss becomes Helvetica, and one of family fnil or of no family
    // becomes Geneva, each only if installed, else System. Without a GUI application nothing
    // counts as installed, so the answer is System for every font.
    const QString substitute = substitutes.value(family.at(i).toLower(), u"Geneva"_s);
    return isInstalled(substitute) ? substitute : u"System"_s;
}

qint32 RtfFont::getcharset(qint32 fontNumber) const
{
    const int i = indexOf(fontNumber);
    // An unknown font gives 0, while a known one whose entry named no charset gives -1.
    return i < 0 ? 0 : charset.at(i);
}

// Gives the font's RTF number, not its position in the lists. 0 stands for an unknown name, though
// a parsed table may also use it as a number.
qint32 RtfFont::getid(const QString &fontName) const
{
    for (int i = 1; i <= count(); ++i) {
        if (name.at(i).compare(fontName, Qt::CaseInsensitive) == 0)
            return id.at(i);
    }
    return 0;
}

void RtfFont::addfont(const QString &fontName)
{
    QString fontFamily = u"fnil"_s;
    if (fontName.compare(u"Times"_s, Qt::CaseInsensitive) == 0)
        fontFamily = u"froman"_s;
    else if (fontName.compare(u"Helvetica"_s, Qt::CaseInsensitive) == 0)
        fontFamily = u"fswiss"_s;
    else if (fontName.compare(u"Courier"_s, Qt::CaseInsensitive) == 0)
        fontFamily = u"fmodern"_s;
    // In a table filled by addfont alone, number and position agree: the first font added gets 1.
    append(count() + 1, fontName, fontFamily, 0);
}

QString RtfFont::getstring() const
{
    QString text = u"{\\fonttbl"_s;
    for (int i = 1; i <= count(); ++i) {
        // Times, added first by addfont, comes out as {\f1\froman Times;} with its charset of 0
        // left out.
        text += u"{\\f"_s + QString::number(id.at(i));
        if (charset.at(i) > 0)
            text += u"\\fcharset"_s + QString::number(charset.at(i));
        if (!family.at(i).isEmpty())
            text += u'\\' + family.at(i);
        text += u' ' + name.at(i) + u";}"_s;
    }
    return text + u'}';
}
