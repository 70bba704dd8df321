// Renders the application icon's SVG into the PNG sizes of the hicolor icon theme.
//
// Usage: pellux-iconrender <icon.svg> <output folder> <size>...
// Writes <output folder>/<size>x<size>/apps/<icon name>.png for every size.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Loads the SVG once and draws it anew at each requested size, so no PNG is scaled from another.
// The first folder or file that cannot be written ends the run with 1, and sizes already written
// stay.
int main(int argc, char **argv)
{
    // Has to come before the application object, which picks its platform plugin on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: pellux-iconrender <icon.svg> <output folder> <size>...\n");
        return 2;
    }
    QSvgRenderer renderer(arguments[1]);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "pellux-iconrender: cannot read %s\n", qPrintable(arguments[1]));
        return 1;
    }
    // Only the last suffix is dropped: org.demo.svg gives org.demo.png.
    const QString name = QFileInfo(arguments[1]).completeBaseName() + QStringLiteral(".png");
    for (const QString &sizeText : arguments.mid(3)) {
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        // %2 is filled in twice, so out and 48 give out/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(arguments[2]).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1Char('/') + name)) {
            std::fprintf(stderr, "pellux-iconrender: cannot write into %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
