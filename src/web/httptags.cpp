#include "web/httptags.h"

using namespace Qt::Literals::StringLiterals;

qsizetype HTTPTags::append()
{
    Title.append(QString());
    Keywords.append(QString());
    Description.append(QString());
    return Title.size() - 1;
}

namespace {

QString metaField(const QString &inner, qsizetype field)
{
    const QStringList parts = inner.split(u'"');
    return field < parts.size() ? parts.at(field).trimmed() : QString();
}

void readMeta(const QString &inner, qsizetype index, HTTPTags &tags)
{
    const QString name = metaField(inner, 1);
    if (name.compare(u"Keywords"_s, Qt::CaseInsensitive) == 0)
        tags.Keywords[index] = metaField(inner, 3);
    else if (name.compare(u"Description"_s, Qt::CaseInsensitive) == 0)
        tags.Description[index] = metaField(inner, 3);
}

// The text after the ">" at index gt up to the next "<"; empty when no "<" follows.
QString readTitle(const QString &source, qsizetype gt)
{
    const qsizetype next = source.indexOf(u'<', gt + 1);
    if (next < 0)
        return QString();
    const QString text = source.mid(gt + 1, next - gt - 1).trimmed();
    return text.contains(u'&') ? ParseHTML(text) : text;
}

} // namespace

void GetTags(const QString &source, qsizetype index, HTTPTags &tags)
{
    if (index < 0 || index >= tags.Title.size())
        return;
    qsizetype from = 0; // index where the search for the next "<" starts
    while (from < source.size()) {
        const qsizetype lt = source.indexOf(u'<', from);
        const qsizetype gt = source.indexOf(u'>', lt + 1);
        const QString inner = gt > lt + 1 ? source.mid(lt + 1, gt - lt - 1) : QString();
        const QString tag = inner.trimmed().section(u' ', 0, 0);
        if (tag.compare(u"/head"_s, Qt::CaseInsensitive) == 0 || tag.isEmpty() || lt < 0)
            return;
        // Searching again from the ">" itself, so a "<" right after it is found next.
        from = gt;
        if (tag.compare(u"Meta"_s, Qt::CaseInsensitive) == 0)
            readMeta(inner, index, tags);
        else if (tag.compare(u"Title"_s, Qt::CaseInsensitive) == 0)
            tags.Title[index] = readTitle(source, gt);
    }
}
