#pragma once
// What a document window's view takes from whoever opens it, besides its
// host and document: how it asks for the name to save to and what to do
// with work not yet kept when it closes, and how often an encoding writes
// its checkpoint. The defaults are the program's own; a test
// gives its own to the windows it opens, and to no others.

#include <QString>
#include <chrono>
#include <functional>

#include "views/CloseQuestions.h"

class QWidget;

struct ViewOptions {
    // A file name for the filter, empty when the user cancels; when empty
    // itself, the save dialog asks.
    std::function<QString(QWidget* parent, const QString& filter)> chooseSaveFile;
    // The reference picture of a decoding window: the file chosen in folder,
    // offered (when not empty) the picture beside the compressed file; empty
    // when the user cancels. When empty itself, the open dialog asks.
    std::function<QString(QWidget* parent, const QString& folder, const QString& offered)> chooseReference;
    // The answer to a question before the window closes; when empty, a
    // message box asks.
    std::function<CloseAnswer(QWidget* parent, const CloseQuestion& question)> askOnClose;
    // How often a running encoding writes its checkpoint pair.
    std::chrono::milliseconds checkpointPeriod = std::chrono::minutes(10);
};
