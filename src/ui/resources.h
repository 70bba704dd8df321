#pragma once

#include <QImage>

// The picture resources of the user interface, looked up by their numeric id. Each is loaded on
// first use and kept for the rest of the run. Small pictures with a mask are strips twice as wide as
// high (image left, mask right; see Additions::DrawMe).
namespace Resources {

enum PictureId {
    GoForwardsmall = 168,
    GoBacksmall = 169,
    FavorMark = 170,
    removeFolder = 171,
    UpdateMark = 172,
    EditMark = 173,
    DeleteMark = 174,
    AddMark = 175,
    NewFoldersmall = 176,
    Cat_bar = 177,
    Main_BGradient = 178,
    Divider = 179,
    Main_TGradient = 180,
    Tabs_p = 181,
    Tabs_m = 182,
    Divider_Buldge = 183,
    list_options = 184,
    lock3 = 186,
    BookmarkIcon = 187,
    bookmark_collection_mask = 188,
    bookmark_collection = 189,
    BMDetails = 190,
    launch = 191,
    Fontcolor = 192,
    window = 193,
    TinyAlert = 194,
    color_wheel = 195,
};

// The picture with that id; a null image for an id that has no picture.
const QImage &picture(int id);

} // namespace Resources
