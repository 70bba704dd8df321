#pragma once

class QWidget;

namespace Additions {

// Ends the run: closes the open windows, frontmost first, then quits. A window that refuses to
// close (the main window while it fades out) is left to end the run itself.
void Quitter();

// Makes Ctrl+Q (Command-Q on a Mac) in this window call Quitter.
void quitOnCtrlQ(QWidget *window);

} // namespace Additions
