#pragma once
// The file type ".tsi" ("Tessaran Image") and the application made known to
// the desktop, for the user: a desktop entry under applications/, a
// shared-mime-info package under mime/packages/ and the icon, in the user's
// data folder (the entry named by the application's id, DesktopEntryName()). The desktop's open requests then start a
// further copy with the file, which hands it to the running one (SingleInstance.h).
//
// Registration never stops the start-up: what cannot be written is left out,
// and the desktop's caches are refreshed only with the tools that are there.

#include <QString>

// The MIME type of the compressed file.
inline constexpr const char* kTsiMimeType = "application/x-tessaran-image";

// The program as one argument of a desktop entry's Exec key: quoted when it
// holds a reserved character, with the escapes of the entry's string type.
// Empty when the path cannot be written there (a line break in it).
QString DesktopExecArgument(const QString& program);

// The desktop entry's file name, the application's id plus ".desktop".
QString DesktopEntryName();

// The shipped desktop entry with Exec pointing at program.
QString DesktopEntryFor(const QString& program);
// The shipped shared-mime-info package.
QString MimePackage();

// $XDG_DATA_HOME, else ~/.local/share; empty without a home folder.
QString UserDataHome();

struct RegistrationResult {
    bool mimeChanged = false;   // the package was written anew
    bool entryChanged = false;  // the desktop entry was written anew
    bool iconChanged = false;
};

// True when an installation laid the desktop entry out beside program
// (PREFIX/bin/tessaran with PREFIX/share/applications/ID.desktop, as the
// Debian package and `cmake --install` do): the desktop knows the program
// then, and a copy for the user would only hide the installed files and
// outlive their removal.
bool InstalledWithDesktopEntry(const QString& program);

// Writes what differs from what is there under dataHome. With refreshCaches,
// runs update-mime-database / update-desktop-database, when present, without
// waiting for them, for the parts that changed.
RegistrationResult RegisterWithDesktop(const QString& dataHome, const QString& program, bool refreshCaches);
