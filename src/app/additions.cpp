/*
 * Messages go through one replaceable sink kept for the whole process, with standard error as the
 * fallback. The Alert overloads turn their value into text and end in the QString one. The
 * built-in texts come out of compiled-in resources on first use and stay in memory.
 */
#include "app/additions.h"

#include <QFile>
#include <QPainter>

#include <cstdio>

// Resources of a static library must be registered by hand, from the global namespace.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace Additions {
namespace {

AlertSink &alertSink()
{
    static AlertSink sink;
    return sink;
}

QString loadText(const QString &resource)
{
    // Registration must come before the file is opened, or the ":/" path would not exist yet.
    initAppResources();
    QFile file(resource);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

void setAlertSink(AlertSink sink)
{
    alertSink() = std::move(sink);
}

void Alert(const QString &message)
{
    if (alertSink())
        alertSink()(message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void Alert(int number)
{
    Alert(QString::number(number));
}

void Alert(double number)
{
    Alert(QString::number(number));
}

void Alert(const QFileInfo &file)
{
    Alert(file.absoluteFilePath());
}

MaskedPicture DrawMe(const QImage &strip, int size)
{
    const QImage image = strip.copy(0, 0, size, size);
    // With size 16 the mask is the square from x = 16 to 31, reduced to 8-bit grey.
    const QImage mask = strip.copy(size, 0, size, size).convertToFormat(QImage::Format_Grayscale8);
    return MaskedPicture(image, mask);
}

const QString &Defaults()
{
    static const QString text = loadText(QStringLiteral(":/text/169-Defaults.plist"));
    return text;
}

const QString &About()
{
    static const QString text = loadText(QStringLiteral(":/text/168-About.rtf"));
    return text;
}

} // namespace Additions
