#pragma once

#include "store/maskedpicture.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>

class QColor;

// Drawing helpers shared by the hand-drawn controls: fonts, pictures with masks and veils.
namespace Drawing {

// The user interface font at a size in pixels (the lists, the tool buttons, small labels).
QFont systemFont(int pixelSize);
// Bold serif for the tab captions, with a fallback where the preferred face is missing.
QFont tabFont();

// A picture of the given size filled with one colour, its mask filled with one grey.
MaskedPicture veil(QSize size, const QColor &color, int maskGrey);
// Draws source over the target's image, honouring the source's mask; the target's mask stays.
void drawOver(MaskedPicture &target, const MaskedPicture &source, QPoint at = {});
// Draws the image part and the mask part of source into the image and the mask of target, each
// replacing what was there (a picture copied with its mask).
void copyInto(MaskedPicture &target, const MaskedPicture &source, QPoint at = {});
// A new opaque white picture whose mask is white (fully transparent) until something is drawn.
MaskedPicture blankPicture(QSize size);

} // namespace Drawing
