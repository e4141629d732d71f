#pragma once
// What a document window asks before it closes, so that no work is lost
// without a word:
// - a finished encoding whose result was not saved: Save (which opens Save
//   As), Discard or Cancel;
// - an encoding that still runs: Close, after which the work so far is kept
//   as a checkpoint for the next start, or Cancel. The question says where
//   the job is kept and, when the option to resume at start is off, how to
//   go on with it;
// - Start / Stop while an encoding runs: Stop and keep a checkpoint (Close),
//   Stop and discard (Discard), or Cancel, which lets it run on.
// The texts are plain functions; the asking goes through the view's options
// (ViewOptions), a message box unless whoever opened the window gives
// answers of its own.

#include <QString>
#include <functional>

class QWidget;

struct CloseQuestion {
    enum class Kind { UnsavedResult, RunningEncoding, StopEncoding };
    Kind kind = Kind::UnsavedResult;
    QString text;         // the question's first line
    QString informative;  // what each answer does
    bool canKeep = true;  // a checkpoint can be written (there is a safe folder for it)
};

enum class CloseAnswer { Save, Discard, Close, Cancel };

CloseQuestion UnsavedResultQuestion(const QString& title);
// checkpointFile: where the job will be kept; empty when no safe folder for
// it exists (the reason then says why).
CloseQuestion RunningEncodingQuestion(const QString& title, int percent, bool resumeAtStart,
                                      const QString& checkpointFile, const QString& reason = {});

// checkpointFile and reason as above.
CloseQuestion StopEncodingQuestion(const QString& title, int percent, const QString& checkpointFile,
                                   const QString& reason = {});

// The button texts of the stop question.
QString StopAndKeepText();
QString StopAndDiscardText();

// Asks in a message box: Save / Discard / Cancel, Close / Cancel, or the stop
// question's three.
CloseAnswer AskOnCloseInMessageBox(QWidget* parent, const CloseQuestion& question);
