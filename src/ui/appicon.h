#pragma once

#include <QIcon>

// The application's icon, drawn from its SVG at the sizes window managers and docks ask for.
QIcon applicationIcon();
