#pragma once

#include <QFileInfo>
#include <QImage>
#include <QString>

#include <functional>

#include "store/maskedpicture.h"

// Application-wide helpers: telling the user something, and the picture strips of the resources.
namespace Additions {

// Receives every message that Alert shows. The GUI installs a modal message box; without one,
// messages go to standard error (also after setAlertSink({})). Tests install a recorder.
using AlertSink = std::function<void(const QString &)>;
void setAlertSink(AlertSink sink);

void Alert(const QString &message);
void Alert(int number);
void Alert(double number);
void Alert(const QFileInfo &file);

// A size × size picture from a strip twice as wide: image on the left, mask on the right.
MaskedPicture DrawMe(const QImage &strip, int size);

// Built-in texts, loaded once: the settings document written on first run, and the About text.
const QString &Defaults();
const QString &About();

} // namespace Additions
