// Decodes any bytes as a downloaded favicon, picks the picture the bookmark list shows and stores it
// as the favicon fetch does.
#include "qtapp.h"
#include "web/iconset.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IconSet icons(QByteArrayView(data, qsizetype(size)));
    const MaskedPicture favicon = icons.Favicon();
    // The bookmark list gets a picture 16 wide (a 16-wide element is kept at its own height), with a
    // mask of the picture's size.
    if (favicon.size().width() != 16 || favicon.size().height() < 1 || favicon.size().height() > IconSet::MaxSide
        || favicon.mask().size() != favicon.size())
        std::abort();
    favicon.imagePng();
    favicon.maskPng();
    return 0;
}
