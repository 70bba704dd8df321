#pragma once

// libplist's header has the same path as our document header ("plist/plist.h"), so it is looked
// up in the include directories after ours.
#include_next <plist/plist.h>
