// Reads any bytes as an RTF document into a styled field without a window, then replays the field
// into a second one, as the settings window fills and copies its About text.
#include "qtapp.h"
#include "rtf/rtfbytestream.h"
#include "rtf/rtfparser.h"
#include "rtf/rtfrunfield.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    startGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RtfByteStream stream(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    RtfRunField field;
    field.setWindowHeight(400);
    RtfParser parser;
    parser.Parse(stream, &field);
    RtfRunField copy;
    field.Export(copy);
    // The replay carries the text and every style the field can show.
    if (copy.runs() != field.runs())
        std::abort();
    return 0;
}
