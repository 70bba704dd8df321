/*
 * Builds the import list's names by asking each importer whether its browser's file is there.
 */
#include "import/importsources.h"

#include "import/chromiumimport.h"
#include "import/netscapeimport.h"
#include "import/safariimport.h"

#include <QFileInfo>

using namespace Qt::Literals::StringLiterals;

namespace ImportSources {

QString bookmarkFile()
{
    return u"Bookmark File (HTML)"_s;
}

QStringList found()
{
    QStringList browsers;
    if (!NetscapeImport::firefoxPlaces().isEmpty())
        browsers << u"Firefox"_s;
    // Asked one browser at a time, as a call for both returns a single path.
    if (!ChromiumImport::defaultFile({ ChromiumImport::Browser::Chromium }).isEmpty())
        browsers << u"Chromium"_s;
    if (!ChromiumImport::defaultFile({ ChromiumImport::Browser::GoogleChrome }).isEmpty())
        browsers << u"Google Chrome"_s;
    // This path is returned whether or not the file exists, so it is checked here.
    if (QFileInfo::exists(SafariImport::defaultFile()))
        browsers << u"Safari"_s;
    return browsers;
}

QStringList offered(const QStringList &others)
{
    QStringList items = found() << bookmarkFile();
    // Checking the growing list also drops repeats within others: "A", "A" adds one "A".
    for (const QString &name : others)
        if (!items.contains(name))
            items << name;
    return items;
}

} // namespace ImportSources
