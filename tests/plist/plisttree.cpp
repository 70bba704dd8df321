/*
 * Turns a plist tree into JSON values and compares them with the JSON that a python3 script prints
 * for the same file. canonicalTree walks the nodes recursively and writes each scalar as a pair of
 * type and value, while plistlibTree fetches the other side from the script. expectSameTree then
 * walks both values in step and adds a non-fatal failure per difference, so one run shows them
 * all. Scalars and containers both use JSON arrays, and isScalar tells them apart.
 */
#include "plisttree.h"

#include "plist/plistdict.h"
#include "support/corpus.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Values that mean the same must come out the same. Decoding base64 and encoding it again drops
// line breaks and spaces, so "AA AA" becomes "AAAA". A boolean is true just for the exact text
// "true".
QJsonValue scalar(plistDict &node, const QString &key)
{
    const QString type = node.GetType(key);
    const QString value = node.GetValue(key);
    QJsonValue canonical = value;
    if (type == u"boolean"_s)
        canonical = value == u"true"_s;
    else if (type == u"data"_s)
        canonical = QString::fromLatin1(QByteArray::fromBase64(value.toLatin1()).toBase64());
    else if (type == u"date"_s)
        canonical = node.GetDate(key).toString(u"yyyy-MM-ddTHH:mm:ss"_s);
    return QJsonArray { type, canonical };
}

} // namespace

QJsonValue canonicalTree(plistDict &node)
{
    QJsonArray array;
    QJsonObject object;
    for (const QString &key : node.keys()) {
        const QString type = node.GetType(key);
        const QJsonValue value
            = type == u"dict"_s || type == u"array"_s ? canonicalTree(*node.child(key)) : scalar(node, key);
        // The node's own flag picks the result, so an empty array gives [] and an empty dictionary
        // {}.
        if (node.isArray)
            array.append(value);
        else
            object.insert(key, value);
    }
    return node.isArray ? QJsonValue(array) : QJsonValue(object);
}

std::optional<QJsonValue> plistlibTree(const QString &file)
{
    QProcess python;
    python.start(u"python3"_s, { testDataDir(u"plist/canon.py"_s), file });
    // A python3 that cannot start, runs over 60 seconds or exits with another code than 0 gives
    // nothing, the same as a file that was rejected.
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(python.readAllStandardOutput());
    if (json.isObject())
        return json.object();
    if (json.isArray())
        return json.array();
    return std::nullopt;
}

namespace {

// Elements of a canonical container are arrays or objects, never bare strings, so a string in
// front marks a scalar: ["integer","5"] is one, [["integer","5"],["integer","6"]] is not.
bool isScalar(const QJsonValue &value)
{
    return value.isArray() && value.toArray().size() == 2 && value.toArray().at(0).isString();
}

QByteArray compact(const QJsonValue &value)
{
    // A QJsonDocument takes just an object or an array at its top, hence the wrapping array, which
    // shows as extra brackets in messages.
    return QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
}

bool sameScalar(const QJsonArray &a, const QJsonArray &b)
{
    if (a.at(0) != b.at(0))
        return false;
    if (a.at(0).toString() != u"real"_s)
        return a.at(1) == b.at(1);
    // The two sides may spell a number differently, such as 0.5 and 5e-1. NaN is unequal to itself
    // and needs its own test.
    const double x = a.at(1).toString().toDouble(), y = b.at(1).toString().toDouble();
    return x == y || (std::isnan(x) && std::isnan(y));
}

} // namespace

void expectSameTree(const QJsonValue &ours, const QJsonValue &theirs, const QString &path)
{
    if (isScalar(ours) && isScalar(theirs)) {
        if (!sameScalar(ours.toArray(), theirs.toArray()))
            ADD_FAILURE() << qPrintable(path) << ": ours " << compact(ours).constData() << ", plistlib "
                          << compact(theirs).constData();
        return;
    }
    if (ours.isObject() && theirs.isObject()) {
        const QJsonObject a = ours.toObject(), b = theirs.toObject();
        for (auto it = b.begin(); it != b.end(); ++it) {
            if (!a.contains(it.key()))
                ADD_FAILURE() << "missing " << qPrintable(path + u':' + it.key());
            else
                expectSameTree(a.value(it.key()), it.value(), path + u':' + it.key());
        }
        // The first loop covers keys on both sides and those only in theirs; this one adds those
        // only in ours.
        for (auto it = a.begin(); it != a.end(); ++it) {
            if (!b.contains(it.key()))
                ADD_FAILURE() << "extra " << qPrintable(path + u':' + it.key());
        }
        return;
    }
    if (ours.isArray() && theirs.isArray() && !isScalar(ours) && !isScalar(theirs)) {
        const QJsonArray a = ours.toArray(), b = theirs.toArray();
        if (a.size() != b.size())
            ADD_FAILURE() << qPrintable(path) << ": " << a.size() << " elements, plistlib " << b.size();
        // Arrays of unequal length are still compared over their common part.
        for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
            expectSameTree(a.at(i), b.at(i), path + u':' + QString::number(i));
        return;
    }
    // Reached when the kinds differ, for example a scalar against a container.
    ADD_FAILURE() << qPrintable(path) << ": ours " << compact(ours).constData() << ", plistlib "
                  << compact(theirs).constData();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
