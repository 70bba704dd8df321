/*
 * Renders the SVG afresh for each size on a transparent pixmap, so no size is scaled from another.
 */
#include "ui/appicon.h"

#include <QPainter>
#include <QSvgRenderer>

static void initAppIconResources()
{
    Q_INIT_RESOURCE(appicon);
}

QIcon applicationIcon()
{
    initAppIconResources();
    QSvgRenderer renderer(QStringLiteral(":/appicon/org.pellux.Pellux.svg"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // The painter must release the pixmap before the icon copies it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
