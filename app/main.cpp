// Tessaran: the application object runs the start-up, then the event loop.

#include "app/Program.h"
#include "platform/qt/MessageBoxSink.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv, [](Application::Options&, QStringList&) { platform::InstallMessageBoxSink(); });
}
