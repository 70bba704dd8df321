#include "rtf/rtfparser.h"

#include "rtf/rtfmodule.h"

#include <QDate>
#include <QLocale>
#include <QSet>
#include <QTime>

using namespace Qt::Literals::StringLiterals;
using namespace RtfModule;

namespace {

enum class Action {
    Version,
    Charset,
    CodePage,
    DefaultFont,
    FontTable,
    Stylesheet,
    Style,
    ColorTable,
    Info,
    SkipGroup,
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
    LongDate,
    ShortDate,
    Time,
    Break,
    Tab,
    Character,
    Symbol,
    Hex,
    Unicode,
};

struct Known {
    Action action;
    char16_t character = 0; // for Character
};

// Looked up by the lower-cased word. Words that exist in RTF but change nothing here are absent: they
// behave as unknown words do.
const QHash<QByteArray, Known> &controlWords()
{
    static const QHash<QByteArray, Known> table = [] {
        QHash<QByteArray, Known> t;
        auto add = [&t](std::initializer_list<const char *> words, Action action, char16_t character = 0) {
            for (const char *word : words)
                t.insert(word, Known { action, character });
        };
        add({ "rtf" }, Action::Version);
        add({ "ansi", "mac", "pc", "pca", "deflang" }, Action::Charset);
        add({ "ansicpg" }, Action::CodePage);
        add({ "deff" }, Action::DefaultFont);
        add({ "fonttbl" }, Action::FontTable);
        add({ "stylesheet" }, Action::Stylesheet);
        add({ "s" }, Action::Style);
        add({ "colortbl" }, Action::ColorTable);
        add({ "info" }, Action::Info);
        add({ "macpict", "pmmetafile", "wmetafile", "dibitmap", "wbitmap", "header", "headerl", "headerr", "headerf",
                "footer", "footerl", "footerr", "footerf", "field", "xe", "tc", "object", "*" },
            Action::SkipGroup);
        add({ "pard" }, Action::ParagraphDefault);
        add({ "ql" }, Action::AlignLeft);
        add({ "qc" }, Action::AlignCentre);
        add({ "qr" }, Action::AlignRight);
        add({ "qj" }, Action::Justify);
        add({ "plain" }, Action::Plain);
        add({ "b" }, Action::Bold);
        add({ "i" }, Action::Italic);
        add({ "ul" }, Action::Underline);
        add({ "outl" }, Action::Outline);
        add({ "shad" }, Action::Shadow);
        add({ "caps" }, Action::Capitals);
        add({ "smcaps" }, Action::SmallCapitals);
        add({ "uld", "uldb", "ulw" }, Action::UnderlineOn);
        add({ "ulnone" }, Action::UnderlineOff);
        add({ "expnd" }, Action::Expand);
        add({ "fs" }, Action::FontSize);
        add({ "f" }, Action::Font);
        add({ "cf" }, Action::Foreground);
        add({ "cb" }, Action::Background);
        add({ "uc" }, Action::UnicodeSkip);
        add({ "chdate", "chdpl" }, Action::LongDate);
        add({ "chdpa" }, Action::ShortDate);
        add({ "chtime" }, Action::Time);
        add({ "par", "line", "\r", "\n", "\x03" }, Action::Break);
        add({ "tab" }, Action::Tab);
        add({ "emdash" }, Action::Character, u'\x2014');
        add({ "endash" }, Action::Character, u'\x2013');
        add({ "bullet" }, Action::Character, u'\x2022');
        add({ "lquote" }, Action::Character, u'\x2018');
        add({ "rquote" }, Action::Character, u'\x2019');
        add({ "ldblquote" }, Action::Character, u'\x201C');
        add({ "rdblquote" }, Action::Character, u'\x201D');
        add({ "{", "}", "\\" }, Action::Symbol);
        add({ "'" }, Action::Hex);
        add({ "u" }, Action::Unicode);
        return t;
    }();
    return table;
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
    while (!in.atEnd()) {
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
            if (m_state.size() < 2)
                return; // unmatched: the document ends here
            m_state.removeLast();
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
    RtfState &s = top();
    const bool flag = param == 1;
    const auto known = controlWords().constFind(word.toLower());
    if (known != controlWords().constEnd()) {
        switch (known->action) {
        case Action::Version:
            m_rtfversion = param;
            break;
        case Action::Charset:
            s.SetEncoding(word, 0);
            break;
        case Action::CodePage:
            s.SetEncoding(word, param);
            break;
        case Action::DefaultFont:
            m_defaultfontid = param;
            break;
        case Action::FontTable:
            m_fonttable = std::make_unique<RtfFont>();
            if (!m_fonttable->parse(input()))
                m_fonttable.reset();
            if (m_fonttable)
                s.font = m_fonttable->getfont(m_defaultfontid);
            break;
        case Action::Stylesheet:
            ParseStylesheet();
            break;
        case Action::Style:
            ApplyStyle(param);
            break;
        case Action::ColorTable:
            m_colortable = std::make_unique<RtfColor>();
            m_colortable->parse(input());
            break;
        case Action::Info:
            ParseInfo();
            break;
        case Action::SkipGroup:
            RtfIgnoreGroup(input());
            break;
        case Action::ParagraphDefault:
        case Action::AlignLeft:
            s.alignment = 1;
            break;
        case Action::AlignCentre:
            s.alignment = 2;
            break;
        case Action::AlignRight:
            s.alignment = 3;
            break;
        case Action::Justify:
            s.alignment = 4;
            break;
        case Action::Plain:
            s.SetPlain();
            break;
        case Action::Bold:
            s.bold = flag;
            break;
        case Action::Italic:
            s.italic = flag;
            break;
        case Action::Underline:
            s.underline = flag;
            break;
        case Action::Outline:
            s.outline = flag;
            break;
        case Action::Shadow:
            s.shadow = flag;
            break;
        case Action::Capitals:
            s.capitals = flag;
            break;
        case Action::SmallCapitals:
            s.smallcapitals = flag;
            break;
        case Action::UnderlineOn:
            s.underline = true;
            break;
        case Action::UnderlineOff:
            s.underline = false;
            break;
        case Action::Expand:
            s.expanded = param / 4.0;
            break;
        case Action::FontSize:
            s.textsize = param / 2.0;
            break;
        case Action::Font:
            if (m_fonttable) {
                s.font = m_fonttable->getfont(param);
                s.SetEncoding("fcharset", m_fonttable->getcharset(param));
            }
            break;
        case Action::Foreground:
            if (m_colortable)
                s.foregroundcolor = m_colortable->getcolor(param);
            break;
        case Action::Background:
            if (m_colortable)
                s.backgroundcolor = m_colortable->getcolor(param);
            break;
        case Action::UnicodeSkip:
            s.unicodeskip = qMax(0, param);
            break;
        case Action::LongDate:
            Write(QLocale().toString(QDate::currentDate(), QLocale::LongFormat));
            break;
        case Action::ShortDate:
            Write(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
            break;
        case Action::Time:
            Write(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
            break;
        case Action::Break:
            Write(u"\r"_s);
            break;
        case Action::Tab:
            Write(u" "_s);
            break;
        case Action::Character:
            Write(QString(QChar(known->character)));
            break;
        case Action::Symbol:
            Write(QString::fromLatin1(word));
            break;
        case Action::Hex:
            writeHex(param);
            break;
        case Action::Unicode:
            writeUnicode(param);
            skipUnicodeSubstitutes();
            break;
        }
    }
    if (m_currenttarget)
        m_currenttarget->SetState(top().Clone());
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
    // Substitutes written as control words or escapes are read and dropped; a plain character that
    // follows is text of its own.
    RtfByteStream &in = input();
    QByteArray word;
    qint32 param = 0;
    for (qint32 i = 0; i < top().unicodeskip && !in.atEnd(); ++i) {
        if (in.readByte() != '\\') {
            in.unread();
            return;
        }
        RtfParseCommand(in, word, param);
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
    for (auto entry = chain.crbegin(); entry != chain.crend(); ++entry)
        entry->Apply(*this);
}

void RtfParser::Write(const QString &text)
{
    flushSurrogate();
    if (m_currenttarget)
        m_currenttarget->Write(text);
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
