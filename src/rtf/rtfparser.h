#pragma once

#include "rtf/rtfbytestream.h"
#include "rtf/rtfcolor.h"
#include "rtf/rtffont.h"
#include "rtf/rtfstate.h"
#include "rtf/rtfstylesheet.h"
#include "rtf/rtftarget.h"

#include <QHash>
#include <QList>

#include <memory>

enum class RtfAction : int;

// Reads an RTF document and hands its text, in runs of equal formatting, to an RtfTarget. Renders a
// practical subset (fonts, sizes, styles, colours, alignment, breaks, special characters, escapes) and
// skips or ignores the rest. One parser reads one document.
class RtfParser {
public:
    RtfParser();
    ~RtfParser();
    RtfParser(const RtfParser &) = delete;
    RtfParser &operator=(const RtfParser &) = delete;

    // Reads the whole stream into the target. The target gets Preprocess first and, unless that refused,
    // Postprocess last, also when reading stops at an unmatched closing brace or a cancel.
    void Parse(RtfByteStream &stream, RtfTarget *target);
    // Interprets one control word or symbol on the current state, then sends the state to the target.
    void DoCommand(const QByteArray &word, qint32 param);
    void ParseStylesheet();
    void ParseInfo();
    // Applies a stylesheet entry after its chain of base styles; a chain that comes back to a style
    // already in it ends there.
    void ApplyStyle(qint32 styleNumber);
    void Write(const QString &text);
    // A diagnostic dump of the tables, written to the target.
    void Test();

    void SetProgressBar(RtfProgress *bar) { m_progress = bar; }
    void SetCancelCheck(RtfCancelCheck check) { m_cancel = std::move(check); }

    const QString &encoding() const { return m_encoding; }
    qint32 rtfversion() const { return m_rtfversion; }
    qint32 defaultfontid() const { return m_defaultfontid; }
    const RtfFont *fonttable() const { return m_fonttable.get(); }
    const RtfColor *colortable() const { return m_colortable.get(); }
    const QList<RtfStylesheet> &stylesheets() const { return m_stylesheets; }
    // The current state (the top of the stack) and how many states the stack holds.
    const RtfState &state() const { return m_state.last(); }
    qsizetype depth() const { return m_state.size(); }

private:
    RtfState &top() { return m_state.last(); }
    RtfByteStream &input() { return m_input ? *m_input : m_noInput; }
    void readLoop();
    // Words that read tables, skip groups or write text.
    void readContent(RtfAction action, char16_t character, const QByteArray &word, qint32 param);
    // Pops the state of a group whose closing brace has been read, here or by a table or skip.
    void closeGroup();
    void readFontTable();
    void writeByte(char byte);
    void writeHex(qint32 code);
    void writeUnicode(qint32 code);
    void skipUnicodeSubstitutes();
    void flushSurrogate();

    QString m_encoding;
    // The state stack with the current state last, so that a deep nesting costs no shifting.
    QList<RtfState> m_state;
    qint32 m_rtfversion = 0;
    RtfByteStream *m_input = nullptr;
    RtfByteStream m_noInput;
    // Stack size inside the group that holds the "rtf" word; 0 until it is read.
    qsizetype m_documentDepth = 0;
    bool m_ended = false;
    bool m_replayingStyle = false;
    qsizetype m_endedCells = 0; // cells ended since the last text
    QList<RtfStylesheet> m_stylesheets;
    QHash<qint32, qsizetype> m_styleIndex; // style number -> its first entry
    std::unique_ptr<RtfColor> m_colortable;
    std::unique_ptr<RtfFont> m_fonttable;
    qint32 m_defaultfontid = 0;
    RtfTarget *m_currenttarget = nullptr;
    RtfProgress *m_progress = nullptr;
    RtfCancelCheck m_cancel;
    char16_t m_highSurrogate = 0; // first half of a character above U+FFFF, waiting for its second
};
