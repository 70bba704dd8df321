/*
 * Turns document bytes into Unicode text and translates the words that name a character set into
 * an encoding. Both Decode overloads and IsLeadByte take an ICU converter for the state's encoding
 * from a per-thread cache and reset it before use, so bytes left pending by one call never leak
 * into the next. IsLeadByte tells whether a byte needs its trail, and so which Decode overload
 * fits. SetEncoding changes only the field the later decoding reads; it converts nothing already
 * decoded.
 */
#include "rtf/rtfstate.h"

#include "rtf/rtfmodule.h"

#include <QHash>

#include <unicode/ucnv.h>

#include <memory>

using RtfModule::sameWord;

namespace {

// An encoding outside the table gives null, which converter() passes on as a null converter and
// toUnicode answers with an empty string.
const char *converterName(qint32 encoding)
{
    static const QHash<qint32, const char *> names = {
        { RtfState::MacRoman, "macintosh" },
        // ICU has no Mac Japanese: its two-byte characters are those of Shift_JIS.
        { RtfState::MacJapanese, "Shift_JIS" },
        { RtfState::DosPortuguese, "ibm-860" },
        { RtfState::DosHebrew, "ibm-862" },
        { RtfState::DosCanadianFrench, "ibm-863" },
        { RtfState::DosArabic, "ibm-864" },
        { RtfState::DosNordic, "ibm-865" },
        { RtfState::DosRussian, "ibm-866" },
        // The Thai code page as Windows writes it, with the punctuation IBM's leaves out.
        { RtfState::DosThai, "windows-874" },
        { RtfState::DosJapanese, "windows-932" },
        { RtfState::DosSimplifiedChinese, "windows-936" },
        { RtfState::DosKorean, "windows-949" },
        { RtfState::DosTraditionalChinese, "windows-950" },
        { RtfState::Windows1252, "windows-1252" },
        { RtfState::Windows1250, "windows-1250" },
        { RtfState::Windows1251, "windows-1251" },
        { RtfState::Windows1253, "windows-1253" },
        { RtfState::Windows1254, "windows-1254" },
        { RtfState::Windows1255, "windows-1255" },
        { RtfState::Windows1256, "windows-1256" },
        { RtfState::Windows1257, "windows-1257" },
        { RtfState::Windows1258, "windows-1258" },
        { RtfState::WindowsKoreanJohab, "windows-1361" },
        { RtfState::Big5, "Big5" },
    };
    return names.value(encoding, nullptr);
}

// Closes the converters when the thread's cache goes, so callers of converter() borrow the pointer
// and must not close it.
struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

// Opening a converter costs more than a conversion, and documents decode thousands of escapes: keep one
// per encoding for the thread (null when ICU has none).
UConverter *converter(qint32 encoding)
{
    // A converter carries state between calls and cannot serve two threads at once; a cache for
    // each thread makes a lock unnecessary.
    thread_local QHash<qint32, std::shared_ptr<UConverter>> cache;
    auto found = cache.constFind(encoding);
    if (found == cache.constEnd()) {
        UConverter *opened = nullptr;
        if (const char *name = converterName(encoding)) {
            UErrorCode error = U_ZERO_ERROR;
            opened = ucnv_open(name, &error);
            if (U_FAILURE(error))
                opened = nullptr;
        }
        // Failures are stored as null too, so an unsupported encoding is looked up once per thread
        // and not at each escape. The deleter runs even for that null pointer, which ucnv_close
        // ignores.
        found = cache.insert(encoding, std::shared_ptr<UConverter>(opened, ConverterCloser()));
    }
    return found->get();
}

QString toUnicode(qint32 encoding, const QByteArray &bytes)
{
    UConverter *conv = converter(encoding);
    if (!conv)
        return {};
    ucnv_reset(conv);
    // Sized for one character, not for running text: a result over 16 UTF-16 units is a buffer
    // overflow error to ICU, and the whole input then comes back as a single U+FFFD.
    UChar buffer[16];
    UErrorCode error = U_ZERO_ERROR;
    const int length = ucnv_toUChars(conv, buffer, 16, bytes.constData(), int(bytes.size()), &error);
    if (U_FAILURE(error))
        return QString(QChar::ReplacementCharacter);
    return QString(reinterpret_cast<const QChar *>(buffer), length);
}

} // namespace

void RtfState::SetPlain()
{
    bold = italic = underline = outline = shadow = capitals = smallcapitals = false;
    expanded = 0;
}

// Only the low byte of the code counts, so -1 is read as 0xFF. The same byte means different
// things by encoding: é is 0xE9 in Windows1252 but 0x8E in MacRoman.
QString RtfState::Decode(qint32 code) const
{
    // Encoding 0 or less is the native one: the byte is a Mac OS Roman character.
    return toUnicode(encoding <= 0 ? MacRoman : encoding, QByteArray(1, char(code & 0xFF)));
}

QString RtfState::Decode(const QByteArray &bytes) const
{
    return toUnicode(encoding <= 0 ? MacRoman : encoding, bytes);
}

bool RtfState::IsLeadByte(qint32 code) const
{
    UConverter *conv = converter(encoding <= 0 ? MacRoman : encoding);
    // Single-byte encodings stop here, since none of their bytes can wait for another.
    if (!conv || ucnv_getMaxCharSize(conv) < 2)
        return false;
    // A lead byte alone produces nothing until its trail byte comes.
    ucnv_reset(conv);
    const char byte = char(code & 0xFF);
    const char *source = &byte;
    UChar out[4];
    UChar *target = out;
    UErrorCode error = U_ZERO_ERROR;
    // With flush false the converter keeps an incomplete sequence and reports no error, so an
    // unmoved target marks a lead byte. In DosJapanese 0x82 writes nothing and gives true, while
    // 0x41 writes "A" and gives false.
    ucnv_toUnicode(conv, &target, out + 4, &source, source + 1, nullptr, false, &error);
    // The converter is the one toUnicode uses, so the pending lead byte is dropped here.
    ucnv_reset(conv);
    return U_SUCCESS(error) && target == out;
}

QString RtfState::DecodeUnicode(qint32 code)
{
    const char32_t point = char32_t(code);
    if (code < 0 || point > QChar::LastValidCodePoint || QChar::isSurrogate(point))
        return QString(QChar::ReplacementCharacter);
    // Code points above U+FFFF come back as a surrogate pair: 0x1F600 gives a string of size 2.
    return QString::fromUcs4(&point, 1);
}

void RtfState::SetEncoding(const QByteArray &selector, qint32 value)
{
    static const QHash<qint32, qint32> codePages = {
        { 860, DosPortuguese },
        { 862, DosHebrew },
        { 863, DosCanadianFrench },
        { 864, DosArabic },
        { 865, DosNordic },
        { 866, DosRussian },
        { 874, DosThai },
        { 932, DosJapanese },
        { 936, DosSimplifiedChinese },
        { 949, DosKorean },
        { 950, DosTraditionalChinese },
        { 1250, Windows1250 },
        { 1251, Windows1251 },
        { 1252, Windows1252 },
        { 1253, Windows1253 },
        { 1254, Windows1254 },
        { 1255, Windows1255 },
        { 1256, Windows1256 },
        { 1257, Windows1257 },
        { 1258, Windows1258 },
        { 1361, WindowsKoreanJohab },
        { 10001, MacJapanese },
    };
    // A font's character set names the code page of its text; the ones left out (symbol and OEM fonts)
    // keep the encoding in force.
    static const QHash<qint32, qint32> charsets = {
        { 0, Windows1252 },
        { 77, MacRoman },
        { 78, MacJapanese },
        { 128, DosJapanese },
        { 129, DosKorean },
        { 134, DosSimplifiedChinese },
        { 136, Big5 },
        { 161, Windows1253 },
        { 162, Windows1254 },
        { 163, Windows1258 },
        { 177, Windows1255 },
        { 178, Windows1256 },
        { 186, Windows1257 },
        { 204, Windows1251 },
        { 222, DosThai },
        { 238, Windows1250 },
    };

    // The current encoding is the default of both lookups, so an unlisted number changes nothing,
    // and neither does an unknown selector. For example "ansicpg" 1251 and "fcharset" 204 both
    // select Windows1251, while "ansicpg" 437 leaves the encoding as it was. The value is ignored
    // for the plain words, and nativeencoding is not touched.
    if (sameWord(selector, "mac"))
        encoding = MacRoman;
    else if (sameWord(selector, "ansi") || sameWord(selector, "pc") || sameWord(selector, "pca"))
        encoding = Windows1252;
    else if (sameWord(selector, "ansicpg"))
        encoding = codePages.value(value, encoding);
    else if (sameWord(selector, "fcharset"))
        encoding = charsets.value(value, encoding);
}
