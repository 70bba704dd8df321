/*
 * Brings folder titles and time counts from browser files into one common form.
 */
#include "import/bookmarktree.h"

using namespace Qt::Literals::StringLiterals;

QString folderName(const QString &title)
{
    const QString name = title.simplified();
    return name.isEmpty() ? u"Untitled"_s : name;
}

QString folderPath(const QStringList &folders)
{
    return folders.join(u'/');
}

QDateTime fileTime(qint64 units, qint64 unitsPerSecond, const QDateTime &epoch)
{
    // Whole seconds only: 1,500,000 units at 1,000,000 per second add 1.
    return units > 0 ? epoch.addSecs(units / unitsPerSecond) : QDateTime();
}
