#include "import/bookmarktree.h"

#include "web/address.h"

using namespace Qt::Literals::StringLiterals;

bool isWebPage(const QString &address)
{
    return !address.isEmpty() && !webUrl(address).isEmpty();
}

QString folderName(const QString &title)
{
    const QString name = title.simplified();
    return name.isEmpty() ? u"Untitled"_s : name;
}

QString folderPath(const QStringList &folders)
{
    return folders.join(u'/');
}
