#pragma once
// The program's start, shared by the program and by the end-to-end tests'
// copy of it: the application's names and icon, the application object with
// its options, the start-up and the event loop. The two differ only in what
// prepare does.

#include <QStringList>
#include <functional>

#include "shell/Application.h"

// Gets the options (the window opener already set to OpenDocumentWindow)
// and the command line's arguments after the program's name, and installs
// the message sink; it may take arguments of its own off the front.
using PrepareStart = std::function<void(Application::Options& options, QStringList& arguments)>;

// Runs the program; its exit code.
int RunProgram(int argc, char** argv, const PrepareStart& prepare);
