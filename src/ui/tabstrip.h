#pragma once

#include "store/maskedpicture.h"

#include <QList>
#include <QString>

class QFont;

// The tab strip at the top of the main window: each tab is a picture composed in memory from the
// caption and the two tab-end resources, placed so that neighbours overlap on their sloping ends.
namespace TabStrip {

constexpr int Height = 19;
constexpr int Top = 10;
// A tab is its caption plus an 8-pixel left end, 6 pixels of padding and a 27-pixel right end.
constexpr int ExtraWidth = 41;
constexpr int Overlap = 18;

int pictureWidth(int captionWidth);
// Left edges of the tabs, given the widths of their pictures: the first at 22, each later one
// Overlap pixels before the right end of the one before it.
QList<int> lefts(const QList<int> &pictureWidths);

// One tab, light (the selected look): the picture and its mask.
MaskedPicture compose(const QString &caption, const QFont &font);
// The look of a tab that is not selected: a dark veil over all but its bottom pixel row.
void darken(MaskedPicture &tab);
// The hover look: a faint grey veil over all but the bottom pixel row; changes and returns the picture.
MaskedPicture &Overlay(MaskedPicture &picture);

} // namespace TabStrip
