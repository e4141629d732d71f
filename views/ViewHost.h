#pragma once
// What a view needs of the window that holds it, and all it may reach of it:
// the status bar's texts and progress bar, a refresh of the command states,
// the settings and the profile, the picture library, and the MDI area its
// document windows live in.
// The main window implements it; a view's test implements it with a fake.

#include <QString>

#include "views/AppSettings.h"

class PictureLibrary;
class QMdiArea;
namespace platform {
class Profile;
}

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // Pane 0 or 2 of the status bar. From a worker thread the text is handed
    // to the user-interface thread, which sets it at its next turn.
    virtual void SetStatusText(int pane, const QString& text) = 0;
    virtual void SetProgress(int percent) = 0;
    // The active window's (or the default) command states onto every action.
    virtual void UpdateCommandStates() = 0;

    // The live settings, and the profile they are kept in.
    virtual AppSettings& settings() = 0;
    virtual platform::Profile& profile() = 0;
    // Reads and writes the pictures of other programs (a reference picture,
    // a PNG); none: only the program's own formats.
    virtual const PictureLibrary* pictures() const = 0;

    // The area of the document windows; its window is the main window.
    virtual QMdiArea* mdiArea() const = 0;

    // The program is being ended from outside (a logout): nobody is there to
    // answer, so closing keeps what it can without asking (a running job
    // as its checkpoint).
    virtual bool SessionEnding() const { return false; }
};
