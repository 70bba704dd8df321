/*
 * Reads one stylesheet entry into its numbers, its label and two parallel lists, then replays
 * those lists as parser commands. Parse appends a word and its parameter together, and Apply
 * relies on equal indexes belonging together.
 */
#include "rtf/rtfstylesheet.h"

#include "rtf/rtfbytestream.h"
#include "rtf/rtfmodule.h"
#include "rtf/rtfparser.h"

using namespace RtfModule;

void RtfStylesheet::Parse(RtfByteStream &stream)
{
    qint64 depth = 1;
    QByteArray word;
    qint32 param = 0;
    while (!stream.atEnd()) {
        const char c = stream.readByte();
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            --depth;
        } else if (c == '\\') {
            word.clear();
            param = 0;
            RtfParseCommand(stream, word, param);
            if (sameWord(word, "s")) {
                id = param;
            } else if (sameWord(word, "sbasedon")) {
                sbasedon = param;
            } else if (sameWord(word, "snext")) {
                snext = param;
            } else if (word == "*") {
                RtfIgnoreGroup(stream);
                // Counts the closing brace of the skipped group, whose opening brace was counted
                // above: an inner group takes depth from 1 to 2 and back to 1.
                --depth;
            } else {
                commands.append(word);
                parameters.append(param);
            }
        } else if (c != ' ' && c != '\r' && c != '\n') {
            // The byte just read is the label's first character, so it goes back for RtfParseLabel
            // to read. A later label replaces an earlier one.
            stream.unread();
            label = QString::fromLatin1(RtfParseLabel(stream));
        }
        if (depth == 0)
            return;
    }
}

void RtfStylesheet::Apply(RtfParser &parser) const
{
    for (qsizetype i = 0; i < commands.size(); ++i)
        parser.DoCommand(commands.at(i), parameters.at(i));
}
