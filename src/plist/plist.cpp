/*
 * Reads a property list, XML or binary, into a tree of plistDict nodes, writes it back, searches
 * it and dumps it to the clipboard. Load resets the state and calls read, which gathers the header
 * lines up to the root's "<dict>" and lets the root parse the rest from the same reader; Save
 * builds the text again from those headers and the tree. For a binary file savePath names the XML
 * copy and org the original, and a save writes both. Nodes report their errors by setting error
 * and errorMessage here.
 */
#include "plist/plist.h"

#include "plist/plistreader.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include "plist/libplistapi.h"

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

plist::MessagePresenter &presenter()
{
    static plist::MessagePresenter instance;
    return instance;
}

QString &detachedClipboard()
{
    static QString text;
    return text;
}

// A null instance casts to null too, so a process without any application object uses the detached
// text.
bool isGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// libplist's conversions; an empty result means the input was not a valid property list.
QByteArray binaryToXml(const QByteArray &binary)
{
    // libplist takes a 32-bit length; a larger size would be cut by the cast and only part of the
    // file parsed.
    if (binary.size() > std::numeric_limits<uint32_t>::max())
        return {};
    plist_t tree = nullptr;
    plist_from_bin(binary.constData(), uint32_t(binary.size()), &tree);
    if (!tree)
        return {};
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(tree, &xml, &length);
    plist_free(tree);
    // Copies the bytes out, since the next line frees libplist's buffer; a failed conversion
    // leaves xml null and gives the empty result.
    const QByteArray result(xml, xml ? qsizetype(length) : 0);
    plist_to_xml_free(xml);
    return result;
}

QByteArray xmlToBinary(const QByteArray &xml)
{
    if (xml.size() > std::numeric_limits<uint32_t>::max())
        return {};
    plist_t tree = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &tree);
    if (!tree)
        return {};
    char *binary = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &binary, &length);
    plist_free(tree);
    const QByteArray result(binary, binary ? qsizetype(length) : 0);
    plist_to_bin_free(binary);
    return result;
}

// The root's content starts after a line that is exactly "<dict>", letter case aside.
bool opensRoot(const QString &line)
{
    return line.compare(u"<dict>"_s, Qt::CaseInsensitive) == 0;
}

// A file is always written as UTF-8, whatever it was read as (UTF-16, say), so an XML declaration
// that names another encoding must name UTF-8 instead: other readers go by the declaration.
QString declaringUtf8(const QString &line)
{
    // Capture 1 is the opening quote, which has to come again at the end, and capture 2 the name
    // between them. Only that name is replaced, so the rest of the declaration stays as read.
    static const QRegularExpression encoding(u"^<\\?xml\\s.*\\bencoding\\s*=\\s*([\"'])([^\"']*)\\1"_s);
    const QRegularExpressionMatch match = encoding.match(line);
    if (!match.hasMatch() || match.captured(2).compare(u"UTF-8"_s, Qt::CaseInsensitive) == 0)
        return line;
    return QString(line).replace(match.capturedStart(2), match.capturedLength(2), u"UTF-8"_s);
}

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    // The order of the tests matters: commit, which puts the temporary file in the target's place,
    // is reached only after every byte is written.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

plist::plist(const QString &file)
    : plist(file, file)
{
}

plist::plist(const QString &file, const QString &fallback)
{
    Load(file, fallback);
}

plist::~plist() = default;

QStringList plist::standardHeaders()
{
    return { u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s,
        u"<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"_s,
        u"<plist version=\"1.0\">"_s, u"<dict>"_s };
}

void plist::Load(const QString &file, const QString &fallback)
{
    root = std::make_unique<plistDict>();
    // Stays the requested file even when the fallback is read, so an XML template loaded this way
    // is saved under the new name.
    savePath = file;
    headers.clear();
    error = false;
    errorMessage.clear();
    isBinary = false;
    org.clear();
    foundDict = nullptr;
    m_loadFailure.clear();
    const QString source = QFileInfo::exists(file) ? file : fallback;
    if (!QFileInfo::exists(source)) {
        error = true;
        errorMessage = QFileInfo(source).absoluteFilePath() + u" does not exist"_s;
        // A missing file still gives a usable empty document: it has headers and a root, and
        // m_loadFailure stays empty, so Save may create it.
        headers = standardHeaders();
        root->Load(nullptr, u"root"_s, false, nullptr, this, false);
        return;
    }
    if (!read(source)) {
        error = true;
        // Kept apart from errorMessage, which the next node call may clear.
        m_loadFailure = errorMessage;
    }
}

bool plist::read(const QString &source)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly)) {
        errorMessage = u"Not a plist file"_s;
        return false;
    }
    QBuffer converted;
    QIODevice *device = &input;
    // peek leaves the position alone, so an XML file is still read from its first byte.
    if (input.peek(6) == "bplist") {
        // Read through an XML copy beside the file, which Save writes and converts back.
        isBinary = true;
        const QByteArray binary = input.readAll();
        input.close();
        const QByteArray xml = binaryToXml(binary);
        const QString copy = source + u" temp"_s;
        QFile::remove(copy);
        // When the conversion fails, the copy gets the raw bytes and the reader an empty buffer,
        // which ends below as not a plist file.
        writeAtomically(copy, xml.isEmpty() ? binary : xml);
        org = source;
        savePath = copy;
        converted.setData(xml);
        converted.open(QIODevice::ReadOnly);
        device = &converted;
    }

    plistReader reader(device);
    QString line;
    while (!reader.atEnd() && !opensRoot(line)) {
        line = reader.readLine();
        headers.append(line);
    }
    if (!opensRoot(line)) {
        errorMessage = u"Not a plist file"_s;
        return false;
    }
    root->Load(&reader, u"root"_s, false, nullptr, this, true);
    if (!reader.refusal().isEmpty()) {
        errorMessage = reader.refusal();
        root = std::make_unique<plistDict>();
        return false;
    }
    return true;
}

QByteArray plist::documentText() const
{
    QByteArray bytes;
    QTextStream out(&bytes);
    // The last header is the root's opening tag, so just the closing tags are added after the
    // content.
    for (const QString &line : headers)
        out << declaringUtf8(line) << '\n';
    root->Write(out, 1);
    out << "</dict>\n</plist>\n";
    // The stream buffers its output, so bytes is complete only after this.
    out.flush();
    return bytes;
}

bool plist::saveBinary(const QByteArray &xml)
{
    const QByteArray binary = xmlToBinary(xml);
    if (binary.isEmpty()) {
        error = true;
        errorMessage = u"Could not convert "_s + QFileInfo(savePath).fileName() + u" to a binary property list"_s;
        return false;
    }
    if (!writeAtomically(org, binary)) {
        error = true;
        errorMessage = u"Could not open file for saving"_s;
        return false;
    }
    return true;
}

// Both files are replaced whole, so a failed save leaves the old ones as they were.
void plist::Save(bool cleanup)
{
    if (!m_loadFailure.isEmpty()) {
        error = true;
        errorMessage = m_loadFailure;
    } else {
        write();
    }
    if (cleanup)
        Cleanup();
}

void plist::write()
{
    error = false;
    errorMessage.clear();
    const QByteArray xml = documentText();
    if (!writeAtomically(savePath, xml)) {
        error = true;
        errorMessage = u"Could not open file for saving"_s;
    } else if (isBinary) {
        // The XML copy is written first: a failed conversion leaves it holding the new text beside
        // the old original.
        saveBinary(xml);
    }
}

void plist::Cleanup()
{
    // For an XML document savePath is the document itself and must not be removed.
    if (isBinary)
        QFile::remove(savePath);
}

// ---- Search ----

bool plist::Find(const QString &text)
{
    foundDict = nullptr;
    foundKey.clear();
    foundValue.clear();
    foundType.clear();
    ClearSearch(root.get());
    lastSearch = text;
    return ReadStructure(root.get(), text, u"valueSearch"_s);
}

// The marks are the search position: each call walks from the root again and passes over marked
// hits. With values "cat", "dog" and "Cat", Find("cat") stops at the first, FindNext at the third,
// and the next call returns false.
bool plist::FindNext(const QString &text)
{
    if (text.compare(lastSearch, Qt::CaseInsensitive) != 0) {
        ClearSearch(root.get());
        lastSearch = text;
    }
    return ReadStructure(root.get(), text, u"valueSearch"_s);
}

bool plist::ReadStructure(plistDict *node, const QString &text, const QString &mode)
{
    if (!node)
        return false;
    const bool byKey = mode.compare(u"keySearch"_s, Qt::CaseInsensitive) == 0;
    // The walk uses the node's own cursor, so it upsets any other MoveNext loop over the same
    // node.
    for (node->MoveFirst(); !node->eof; node->MoveNext()) {
        const QString key = node->CurrentKey();
        // The cursor ran past the end (an empty node): there is no entry to look at.
        if (node->eof)
            break;
        const QString type = node->GetType(key);
        if (type.compare(u"dict"_s, Qt::CaseInsensitive) == 0 || type.compare(u"array"_s, Qt::CaseInsensitive) == 0) {
            if (ReadStructure(node->child(key), text, mode))
                return true;
            continue;
        }
        const QString value = node->GetValue(key);
        const bool hit = (byKey ? key : value).contains(text, Qt::CaseInsensitive);
        if (!hit || node->searchMark(key))
            continue;
        node->setSearchMark(key, true);
        // Points into the tree, so it dangles once that node is removed.
        foundDict = node;
        foundKey = key;
        foundType = type;
        foundValue = value;
        return true;
    }
    return false;
}

void plist::ClearSearch(plistDict *node)
{
    if (!node)
        return;
    for (node->MoveFirst(); !node->eof; node->MoveNext()) {
        const QString key = node->CurrentKey();
        if (node->eof)
            break;
        const QString type = node->GetType(key);
        if (type.compare(u"dict"_s, Qt::CaseInsensitive) == 0 || type.compare(u"array"_s, Qt::CaseInsensitive) == 0)
            ClearSearch(node->child(key));
        else
            node->setSearchMark(key, false);
    }
}

// ---- Dump, messages, clipboard ----

void plist::Dump() const
{
    QString text;
    for (const QString &line : headers)
        text += line + u'\r';
    // The clipboard serves as the buffer: root->Dump appends to what it holds, so the headers go
    // first and the closing tags last.
    setClipboardText(text);
    root->Dump(1);
    setClipboardText(clipboardText() + u"</dict>\r</plist>\r"_s);
}

void plist::setMessagePresenter(MessagePresenter presenter)
{
    ::presenter() = std::move(presenter);
}

void plist::showMessage(const QString &message)
{
    if (presenter())
        presenter()(message);
}

QString plist::clipboardText()
{
    return isGuiApplication() ? QGuiApplication::clipboard()->text() : detachedClipboard();
}

void plist::setClipboardText(const QString &text)
{
    if (isGuiApplication())
        QGuiApplication::clipboard()->setText(text);
    else
        detachedClipboard() = text;
}
