#include "rtf/rtfparser.h"

#include "rtf/rtfmodule.h"

#include <QDate>
#include <QLocale>
#include <QScopedValueRollback>
#include <QSet>
#include <QTime>

using namespace Qt::Literals::StringLiterals;
using namespace RtfModule;

// What a known control word does.
enum class RtfAction : int {
    // Formatting of the current state.
    Charset,
    CodePage,
    ParagraphDefault,
    AlignLeft,
    AlignCentre,
    AlignRight,
    Justify,
    Plain,
    Bold,
    Italic,
    Underline,
    Outline,
    Shadow,
    Capitals,
    SmallCapitals,
    UnderlineOn,
    UnderlineOff,
    Expand,
    FontSize,
    Font,
    Foreground,
    Background,
    UnicodeSkip,
    // From here on: words that read tables, skip groups or write text.
    Version,
    DefaultFont,
    FontTable,
    Stylesheet,
    Style,
    ColorTable,
    Info,
    SkipGroup,
    LongDate,
    ShortDate,
    Time,
    Break,
    Tab,
    CellEnd,
    RowEnd,
    Character,
    Symbol,
    Hex,
    Unicode,
};

namespace {

bool isFormatting(RtfAction action)
{
    return action < RtfAction::Version;
}

struct Known {
    RtfAction action;
    char16_t character = 0; // for Character
};

// Looked up by the lower-cased word. Words that exist in RTF but change nothing here are absent: they
// behave as unknown words do.
const QHash<QByteArray, Known> &controlWords()
{
    static const QHash<QByteArray, Known> table = [] {
        QHash<QByteArray, Known> t;
        auto add = [&t](std::initializer_list<const char *> words, RtfAction action, char16_t character = 0) {
            for (const char *word : words)
                t.insert(word, Known { action, character });
        };
        add({ "rtf" }, RtfAction::Version);
        add({ "ansi", "mac", "pc", "pca", "deflang" }, RtfAction::Charset);
        add({ "ansicpg" }, RtfAction::CodePage);
        add({ "deff" }, RtfAction::DefaultFont);
        add({ "fonttbl" }, RtfAction::FontTable);
        add({ "stylesheet" }, RtfAction::Stylesheet);
        add({ "s" }, RtfAction::Style);
        add({ "colortbl" }, RtfAction::ColorTable);
        add({ "info" }, RtfAction::Info);
        // A field shows its result: only its instruction is skipped. A picture of any kind is data, never text.
        add({ "macpict", "pmmetafile", "wmetafile", "dibitmap", "wbitmap", "pict", "header", "headerl", "headerr",
                "headerf", "footer", "footerl", "footerr", "footerf", "fldinst", "xe", "tc", "object", "*" },
            RtfAction::SkipGroup);
        add({ "pard" }, RtfAction::ParagraphDefault);
        add({ "ql" }, RtfAction::AlignLeft);
        add({ "qc" }, RtfAction::AlignCentre);
        add({ "qr" }, RtfAction::AlignRight);
        add({ "qj" }, RtfAction::Justify);
        add({ "plain" }, RtfAction::Plain);
        add({ "b" }, RtfAction::Bold);
        add({ "i" }, RtfAction::Italic);
        add({ "ul" }, RtfAction::Underline);
        add({ "outl" }, RtfAction::Outline);
        add({ "shad" }, RtfAction::Shadow);
        add({ "caps" }, RtfAction::Capitals);
        add({ "smcaps" }, RtfAction::SmallCapitals);
        add({ "uld", "uldb", "ulw" }, RtfAction::UnderlineOn);
        add({ "ulnone" }, RtfAction::UnderlineOff);
        add({ "expnd" }, RtfAction::Expand);
        add({ "fs" }, RtfAction::FontSize);
        add({ "f" }, RtfAction::Font);
        add({ "cf" }, RtfAction::Foreground);
        add({ "cb" }, RtfAction::Background);
        add({ "uc" }, RtfAction::UnicodeSkip);
        add({ "chdate", "chdpl" }, RtfAction::LongDate);
        add({ "chdpa" }, RtfAction::ShortDate);
        add({ "chtime" }, RtfAction::Time);
        add({ "par", "line", "\r", "\n", "\x03" }, RtfAction::Break);
        add({ "tab" }, RtfAction::Tab);
        add({ "cell", "nestcell" }, RtfAction::CellEnd);
        add({ "row", "nestrow" }, RtfAction::RowEnd);
        add({ "emdash" }, RtfAction::Character, u'\x2014');
        add({ "endash" }, RtfAction::Character, u'\x2013');
        add({ "bullet" }, RtfAction::Character, u'\x2022');
        add({ "lquote" }, RtfAction::Character, u'\x2018');
        add({ "rquote" }, RtfAction::Character, u'\x2019');
        add({ "ldblquote" }, RtfAction::Character, u'\x201C');
        add({ "rdblquote" }, RtfAction::Character, u'\x201D');
        add({ "{", "}", "\\" }, RtfAction::Symbol);
        add({ "'" }, RtfAction::Hex);
        add({ "u" }, RtfAction::Unicode);
        return t;
    }();
    return table;
}

// Applies a formatting word to a state; fonts and colours come from the document's tables, if any.
void format(
    RtfState &s, RtfAction action, const QByteArray &word, qint32 param, const RtfFont *fonts, const RtfColor *colours)
{
    const bool flag = param == 1;
    switch (action) {
    case RtfAction::Charset:
        s.SetEncoding(word, 0);
        break;
    case RtfAction::CodePage:
        s.SetEncoding(word, param);
        break;
    case RtfAction::ParagraphDefault:
    case RtfAction::AlignLeft:
        s.alignment = 1;
        break;
    case RtfAction::AlignCentre:
        s.alignment = 2;
        break;
    case RtfAction::AlignRight:
        s.alignment = 3;
        break;
    case RtfAction::Justify:
        s.alignment = 4;
        break;
    case RtfAction::Plain:
        s.SetPlain();
        break;
    case RtfAction::Bold:
        s.bold = flag;
        break;
    case RtfAction::Italic:
        s.italic = flag;
        break;
    case RtfAction::Underline:
        s.underline = flag;
        break;
    case RtfAction::Outline:
        s.outline = flag;
        break;
    case RtfAction::Shadow:
        s.shadow = flag;
        break;
    case RtfAction::Capitals:
        s.capitals = flag;
        break;
    case RtfAction::SmallCapitals:
        s.smallcapitals = flag;
        break;
    case RtfAction::UnderlineOn:
        s.underline = true;
        break;
    case RtfAction::UnderlineOff:
        s.underline = false;
        break;
    case RtfAction::Expand:
        s.expanded = param / 4.0;
        break;
    case RtfAction::FontSize:
        s.textsize = param / 2.0;
        break;
    case RtfAction::Font:
        if (fonts) {
            s.font = fonts->getfont(param);
            s.SetEncoding("fcharset", fonts->getcharset(param));
        }
        break;
    case RtfAction::Foreground:
        if (colours)
            s.foregroundcolor = colours->getcolor(param);
        break;
    case RtfAction::Background:
        if (colours)
            s.backgroundcolor = colours->getcolor(param);
        break;
    case RtfAction::UnicodeSkip:
        s.unicodeskip = qMax(0, param);
        break;
    default:
        break;
    }
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

RtfParser::RtfParser()
    : m_encoding(u"ansi"_s)
    , m_state { RtfState() }
{
}

RtfParser::~RtfParser() = default;

void RtfParser::Parse(RtfByteStream &stream, RtfTarget *target)
{
    m_input = &stream;
    m_currenttarget = target;
    if (m_progress)
        m_progress->setMaximum(100);
    if (target && !target->Preprocess())
        return;
    readLoop();
    flushSurrogate();
    if (target)
        target->Postprocess();
}

void RtfParser::readLoop()
{
    RtfByteStream &in = input();
    const qsizetype step = in.length() / 100;
    QByteArray word;
    qint32 param = 0;
    while (!m_ended && !in.atEnd()) {
        const char c = in.readByte();
        if (m_cancel && m_cancel())
            return;
        if (m_progress && step > 0 && in.position() % step == 0)
            m_progress->setValue(int(in.position() / step));
        switch (c) {
        case '{':
            m_state.append(top().Clone());
            break;
        case '}':
            closeGroup();
            break;
        case '\\':
            RtfParseCommand(in, word, param);
            if (sameWord(word, "bin"))
                in.skip(param);
            else
                DoCommand(word, param);
            break;
        case '\r':
        case '\n':
        case '\x03':
            break;
        default:
            writeByte(c);
        }
    }
}

void RtfParser::DoCommand(const QByteArray &word, qint32 param)
{
    const auto known = controlWords().constFind(word.toLower());
    if (known != controlWords().constEnd()) {
        if (isFormatting(known->action))
            format(top(), known->action, word, param, m_fonttable.get(), m_colortable.get());
        else if (!m_replayingStyle)
            readContent(known->action, known->character, word, param);
    }
    if (m_currenttarget)
        m_currenttarget->SetState(top().Clone());
}

void RtfParser::readContent(RtfAction action, char16_t character, const QByteArray &word, qint32 param)
{
    switch (action) {
    case RtfAction::Version:
        m_rtfversion = param;
        if (m_documentDepth == 0)
            m_documentDepth = m_state.size();
        break;
    case RtfAction::DefaultFont:
        m_defaultfontid = param;
        break;
    case RtfAction::FontTable:
        readFontTable();
        break;
    case RtfAction::Stylesheet:
        ParseStylesheet();
        closeGroup();
        break;
    case RtfAction::Style:
        ApplyStyle(param);
        break;
    case RtfAction::ColorTable:
        m_colortable = std::make_unique<RtfColor>();
        m_colortable->parse(input());
        closeGroup();
        break;
    case RtfAction::Info:
        ParseInfo();
        closeGroup();
        break;
    case RtfAction::SkipGroup:
        RtfIgnoreGroup(input());
        closeGroup();
        break;
    case RtfAction::LongDate:
        Write(QLocale().toString(QDate::currentDate(), QLocale::LongFormat));
        break;
    case RtfAction::ShortDate:
        Write(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
        break;
    case RtfAction::Time:
        Write(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
        break;
    case RtfAction::Break:
        Write(u"\r"_s);
        break;
    case RtfAction::Tab:
        Write(u" "_s);
        break;
    case RtfAction::CellEnd:
        ++m_endedCells;
        break;
    case RtfAction::RowEnd:
        m_endedCells = 0;
        Write(u"\r"_s);
        break;
    case RtfAction::Character:
        Write(QString(QChar(character)));
        break;
    case RtfAction::Symbol:
        Write(QString::fromLatin1(word));
        break;
    case RtfAction::Hex:
        writeHex(param);
        break;
    case RtfAction::Unicode:
        writeUnicode(param);
        skipUnicodeSubstitutes();
        break;
    default:
        break;
    }
}

void RtfParser::closeGroup()
{
    // An unmatched brace, or the one that closes the document's own group, ends the document: what
    // follows it is no part of what a reader sees.
    if (m_state.size() < 2) {
        m_ended = true;
        return;
    }
    m_state.removeLast();
    m_ended = m_state.size() < m_documentDepth;
}

void RtfParser::readFontTable()
{
    m_fonttable = std::make_unique<RtfFont>();
    const bool complete = m_fonttable->parse(input());
    // The table's group is closed: the default font belongs to the group around it.
    closeGroup();
    if (complete)
        top().font = m_fonttable->getfont(m_defaultfontid);
    else
        m_fonttable.reset();
}

void RtfParser::writeByte(char byte)
{
    // Bytes above 127 belong to the document's encoding, as an escaped byte would.
    if (uchar(byte) < 0x80)
        Write(QString(QLatin1Char(byte)));
    else
        Write(top().Decode(uchar(byte)));
}

void RtfParser::writeHex(qint32 code)
{
    // A two-byte character arrives as two escapes in a row: decode them together.
    RtfByteStream &in = input();
    if (top().IsLeadByte(code)) {
        const qsizetype start = in.position();
        const QByteArray next = in.read(4);
        if (next.size() == 4 && next.startsWith("\\'") && isHexDigit(next.at(2)) && isHexDigit(next.at(3))) {
            const char bytes[] = { char(code), char(next.mid(2).toInt(nullptr, 16)) };
            Write(top().Decode(QByteArray(bytes, 2)));
            return;
        }
        in.setPosition(start);
    }
    Write(top().Decode(code));
}

void RtfParser::writeUnicode(qint32 code)
{
    // The escape's parameter is a signed 16-bit number: negative values stand for U+8000 to U+FFFF, and
    // characters beyond U+FFFF come as two escapes, one per half of their UTF-16 pair.
    if (code >= -32768 && code < 0)
        code += 65536;
    if (QChar::isHighSurrogate(char32_t(code))) {
        flushSurrogate();
        m_highSurrogate = char16_t(code);
        return;
    }
    if (QChar::isLowSurrogate(char32_t(code)) && m_highSurrogate) {
        const char32_t point = QChar::surrogateToUcs4(m_highSurrogate, char16_t(code));
        m_highSurrogate = 0;
        Write(RtfState::DecodeUnicode(qint32(point)));
        return;
    }
    Write(RtfState::DecodeUnicode(code));
}

void RtfParser::skipUnicodeSubstitutes()
{
    // The characters after a Unicode escape stand in for it where Unicode is not read: as many as the
    // last "uc" says, an escaped byte or a control word counting as one. Line breaks are no characters,
    // and a brace ends the substitutes early, as they never leave their group.
    RtfByteStream &in = input();
    QByteArray word;
    qint32 param = 0;
    qint32 left = top().unicodeskip;
    while (left > 0 && !in.atEnd()) {
        const char c = in.readByte();
        if (c == '{' || c == '}') {
            in.unread();
            return;
        }
        if (c == '\\')
            RtfParseCommand(in, word, param);
        if (c != '\r' && c != '\n')
            --left;
    }
}

void RtfParser::flushSurrogate()
{
    if (!m_highSurrogate)
        return;
    m_highSurrogate = 0;
    if (m_currenttarget)
        m_currenttarget->Write(QString(QChar::ReplacementCharacter));
}

void RtfParser::ParseStylesheet()
{
    RtfByteStream &in = input();
    qint64 depth = 1;
    while (!in.atEnd()) {
        const char c = in.readByte();
        if (c == '{') {
            RtfStylesheet entry;
            entry.Parse(in);
            if (!m_styleIndex.contains(entry.id))
                m_styleIndex.insert(entry.id, m_stylesheets.size());
            m_stylesheets.append(entry);
        } else if (c == '}' && --depth == 0) {
            return;
        }
    }
}

void RtfParser::ParseInfo()
{
    RtfIgnoreGroup(input());
}

void RtfParser::ApplyStyle(qint32 styleNumber)
{
    // Collect the chain first, base style last; entries are copied because replaying their words may
    // read a further stylesheet.
    QList<RtfStylesheet> chain;
    QSet<qint32> applying;
    auto found = m_styleIndex.constFind(styleNumber);
    while (found != m_styleIndex.constEnd()) {
        const RtfStylesheet &entry = m_stylesheets.at(*found);
        chain.append(entry);
        applying.insert(entry.id);
        if (entry.sbasedon == RtfStylesheet::None || applying.contains(entry.sbasedon))
            break;
        found = m_styleIndex.constFind(entry.sbasedon);
    }
    // A style stands for formatting only: the escapes of its name, or a destination word in it, would
    // otherwise write text or read the document from wherever the style is used.
    const QScopedValueRollback replaying(m_replayingStyle, true);
    for (auto entry = chain.crbegin(); entry != chain.crend(); ++entry)
        entry->Apply(*this);
}

void RtfParser::Write(const QString &text)
{
    flushSurrogate();
    // Cells are kept apart by a tab before the next cell's text, so that a row ends without one.
    const QString separators(m_endedCells, u'\t');
    m_endedCells = 0;
    if (m_currenttarget)
        m_currenttarget->Write(separators + text);
}

void RtfParser::Test()
{
    const QString cr = u"\r"_s;
    if (m_fonttable) {
        Write(cr + cr + u"Fonttable"_s + cr);
        for (int i = 1; i <= m_fonttable->count(); ++i) {
            Write(QString::number(m_fonttable->id.at(i)) + u' ' + m_fonttable->family.at(i) + u' '
                + m_fonttable->name.at(i) + cr);
        }
    }
    if (m_colortable) {
        Write(cr + cr + u"Colortable"_s + cr);
        for (int i = 1; i <= m_colortable->count(); ++i) {
            const QColor &color = m_colortable->c.at(i);
            Write(Hex2(color.red()) + Hex2(color.green()) + Hex2(color.blue()) + cr);
        }
    }
    Write(cr + cr + u"Stylesheets"_s + cr);
    for (const RtfStylesheet &entry : std::as_const(m_stylesheets)) {
        Write(QString::number(entry.id) + u' ' + entry.label + QString::number(entry.commands.size() - 1) + cr);
        for (const QByteArray &command : entry.commands)
            Write(QString::fromLatin1(command) + cr);
    }
    Write(cr + cr + u"Encoding "_s + m_encoding);
}
