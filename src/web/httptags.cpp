#include "web/httptags.h"

#include "web/pagetext.h"

#include <QHash>
#include <QVarLengthArray>

#include <optional>

using namespace Qt::Literals::StringLiterals;

qsizetype HTTPTags::append()
{
    Title.append(QString());
    Keywords.append(QString());
    Description.append(QString());
    return Title.size() - 1;
}

namespace {

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

bool is(QStringView text, QStringView name)
{
    return text.compare(name, Qt::CaseInsensitive) == 0;
}

struct Attribute {
    QStringView name, value;
};

// One tag as a browser's tokenizer reads it: its name, then attributes in any order, quoted with
// double or single quotes or not at all, separated by any white space; a ">" inside quotes does
// not end it.
struct Tag {
    QStringView name;
    QVarLengthArray<Attribute, 8> attributes;
    qsizetype end = -1; // index of the closing ">"

    QStringView attribute(QStringView wanted) const
    {
        for (const Attribute &attribute : attributes) {
            if (is(attribute.name, wanted))
                return attribute.value;
        }
        return {};
    }
};

class Scanner {
public:
    explicit Scanner(QStringView source)
        : m_source(source)
    {
    }

    // The tag whose "<" is at lt; none when the source ends before its ">".
    std::optional<Tag> readTag(qsizetype lt)
    {
        m_at = lt + 1;
        skipSpace();
        Tag tag;
        const qsizetype nameStart = m_at;
        while (m_at < size() && !isSpace(at()) && at() != u'>' && (at() != u'/' || m_at == nameStart))
            ++m_at;
        tag.name = m_source.sliced(nameStart, m_at - nameStart);
        for (;;) {
            while (m_at < size() && (isSpace(at()) || at() == u'/'))
                ++m_at;
            if (m_at >= size())
                return std::nullopt;
            if (at() == u'>') {
                tag.end = m_at;
                return tag;
            }
            const std::optional<Attribute> attribute = readAttribute();
            if (!attribute)
                return std::nullopt;
            tag.attributes << *attribute;
        }
    }

    // Index just past the first case-insensitive occurrence of text at or after from; -1 if none.
    qsizetype after(QStringView text, qsizetype from) const
    {
        const qsizetype found = m_source.indexOf(text, from, Qt::CaseInsensitive);
        return found < 0 ? -1 : found + text.size();
    }

private:
    qsizetype size() const { return m_source.size(); }
    QChar at() const { return m_source.at(m_at); }

    void skipSpace()
    {
        while (m_at < size() && isSpace(at()))
            ++m_at;
    }

    std::optional<Attribute> readAttribute()
    {
        Attribute attribute;
        const qsizetype nameStart = m_at++; // a name may start with "="
        while (m_at < size() && !isSpace(at()) && at() != u'/' && at() != u'>' && at() != u'=')
            ++m_at;
        attribute.name = m_source.sliced(nameStart, m_at - nameStart);
        skipSpace();
        if (m_at >= size() || at() != u'=')
            return attribute;
        ++m_at;
        skipSpace();
        if (m_at >= size())
            return std::nullopt;
        if (at() == u'"' || at() == u'\'') {
            const qsizetype close = m_source.indexOf(at(), m_at + 1);
            if (close < 0)
                return std::nullopt;
            attribute.value = m_source.sliced(m_at + 1, close - m_at - 1);
            m_at = close + 1;
        } else {
            const qsizetype valueStart = m_at;
            while (m_at < size() && !isSpace(at()) && at() != u'>')
                ++m_at;
            attribute.value = m_source.sliced(valueStart, m_at - valueStart);
        }
        return attribute;
    }

    QStringView m_source;
    qsizetype m_at = 0;
};

// What the head says; the social-card tags (Open Graph's first, then Twitter's) stand in for a
// missing title or description.
struct Head {
    // The scan met the end of the source: a longer source could have said more.
    bool ranOut = false;
    std::optional<QString> title;
    QString keywords, description;
    QHash<QString, QString> cards; // by lower-case name

    void readMeta(const Tag &tag)
    {
        QStringView name = tag.attribute(u"name");
        if (name.isEmpty())
            name = tag.attribute(u"property");
        const QString content = tag.attribute(u"content").trimmed().toString();
        if (is(name, u"keywords"))
            keepFirst(keywords, content);
        else if (is(name, u"description"))
            keepFirst(description, content);
        else if (name.startsWith(u"og:", Qt::CaseInsensitive) || name.startsWith(u"twitter:", Qt::CaseInsensitive))
            keepFirst(cards[name.toString().toLower()], content);
    }

    // The first value that says something counts: a later empty tag (a template's leftover) wipes
    // nothing out.
    static void keepFirst(QString &field, const QString &content)
    {
        if (field.isEmpty())
            field = content;
    }

    QString card(const QString &field) const
    {
        const QString openGraph = cards.value(u"og:"_s + field);
        return openGraph.isEmpty() ? cards.value(u"twitter:"_s + field) : openGraph;
    }
};

// Entities are decoded only where there are some, which keeps plain text as it is.
QString decoded(const QString &text)
{
    return text.contains(u'&') ? ParseHTML(text) : text;
}

// Reads the head up to "</head>", an empty tag or a "<" that no ">" closes. Comments, scripts and
// styles are passed over whole, as a browser does, so the tags written inside them do not count.
// A title is the text after its tag up to the next "<"; empty when no "<" follows.
Head scanHead(QStringView source)
{
    Scanner scanner(source);
    Head head;
    head.ranOut = true; // unless a tag ends the scan
    qsizetype from = 0;
    while (from < source.size()) {
        const qsizetype lt = source.indexOf(u'<', from);
        if (lt < 0 || lt + 4 > source.size())
            break;
        if (source.sliced(lt + 1).startsWith(u"!--")) {
            from = scanner.after(u"-->", lt + 4);
            if (from < 0)
                break;
            continue;
        }
        const std::optional<Tag> tag = scanner.readTag(lt);
        if (!tag)
            break;
        if (tag->name.isEmpty() || is(tag->name, u"/head")) {
            head.ranOut = false;
            break;
        }
        from = tag->end;
        if (is(tag->name, u"meta")) {
            head.readMeta(*tag);
        } else if (is(tag->name, u"title") && !head.title) {
            const qsizetype next = source.indexOf(u'<', tag->end + 1);
            head.title = next < 0 ? QString() : source.sliced(tag->end + 1, next - tag->end - 1).trimmed().toString();
            if (next < 0)
                break;
        } else if (is(tag->name, u"script") || is(tag->name, u"style")) {
            from = scanner.after(u"</"_s + tag->name.toString(), tag->end);
            if (from < 0)
                break;
        }
    }
    return head;
}

void store(const Head &head, qsizetype index, HTTPTags &tags)
{
    const QString title = head.title.value_or(QString());
    tags.Title[index] = decoded(title.isEmpty() ? head.card(u"title"_s) : title);
    tags.Keywords[index] = head.keywords;
    tags.Description[index] = decoded(head.description.isEmpty() ? head.card(u"description"_s) : head.description);
}

} // namespace

void GetTags(const QString &source, qsizetype index, HTTPTags &tags)
{
    if (index >= 0 && index < tags.Title.size())
        store(scanHead(source), index, tags);
}

void GetPageTags(const QByteArray &body, const QByteArray &contentType, bool cutOff, qsizetype index, HTTPTags &tags)
{
    if (index < 0 || index >= tags.Title.size())
        return;
    // The head is most often a small part of a page: only it is made text, unless the scan runs
    // past its first "</head" (one inside a comment or a script) and needs the rest.
    const QString start = decodePageHead(body, contentType, cutOff);
    if (!start.isNull()) {
        const Head head = scanHead(start.trimmed());
        if (!head.ranOut)
            return store(head, index, tags);
    }
    store(scanHead(decodePage(body, contentType, cutOff).trimmed()), index, tags);
}
