#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

// One level of character and paragraph formatting while an RTF document is read.
class RtfState {
public:
    // The platform's numbers for the text encodings a document can name.
    enum Encoding : qint32 {
        MacRoman = 0,
        MacJapanese = 1,
        DosPortuguese = 1045,
        DosHebrew = 1047,
        DosCanadianFrench = 1048,
        DosArabic = 1049,
        DosNordic = 1050,
        DosRussian = 1051,
        DosThai = 1053,
        DosJapanese = 1056,
        DosSimplifiedChinese = 1057,
        DosKorean = 1058,
        DosTraditionalChinese = 1059,
        Windows1252 = 1280,
        Windows1250 = 1281,
        Windows1251 = 1282,
        Windows1253 = 1283,
        Windows1254 = 1284,
        Windows1255 = 1285,
        Windows1256 = 1286,
        Windows1257 = 1287,
        Windows1258 = 1288,
        WindowsKoreanJohab = 1296,
        Big5 = 2563,
    };

    RtfState() { SetPlain(); }

    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString font = QStringLiteral("System");
    double textsize = 12;
    bool outline = false;
    bool shadow = false;
    QColor foregroundcolor = QColor(0, 0, 0);
    QColor backgroundcolor = QColor(0, 0, 0);
    double expanded = 0;
    qint32 encoding = MacRoman;
    bool capitals = false;
    bool smallcapitals = false;
    qint32 alignment = 1; // 1 left, 2 centre, 3 right, 4 justified
    qint32 nativeencoding = MacRoman;
    // How many substitutes follow a Unicode escape ("uc"); group-scoped like the rest.
    qint32 unicodeskip = 1;

    // Clears the character styles; font, size, colours, encodings and alignment stay.
    void SetPlain();
    RtfState Clone() const { return *this; }

    // The character for an 8-bit code in this state's encoding; empty when no converter exists.
    QString Decode(qint32 code) const;
    // The characters for a multi-byte sequence (a lead byte and its trail) in this state's encoding.
    QString Decode(const QByteArray &bytes) const;
    // True when code starts a two-byte character in this state's encoding.
    bool IsLeadByte(qint32 code) const;
    // The character for a Unicode code point; U+FFFD for a negative or invalid one.
    static QString DecodeUnicode(qint32 code);
    // Sets encoding from a character-set word ("ansi", "mac", "ansicpg" N, "fcharset" N ...).
    void SetEncoding(const QByteArray &selector, qint32 value);

    bool operator==(const RtfState &) const = default;
};
