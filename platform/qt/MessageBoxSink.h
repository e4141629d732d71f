#pragma once
// Shows the system's messages in a message box with the exclamation or the
// stop icon, on the user-interface thread whichever thread asked.

class QWidget;

namespace platform {

// Installs the message-box sink for the rest of the run. parentFinder gives
// the window the box belongs to at the moment it is shown (may be null).
void InstallMessageBoxSink(QWidget* (*parentFinder)() = nullptr);

}  // namespace platform
