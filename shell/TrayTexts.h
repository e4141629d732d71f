#pragma once
// What the notification icon says: its tip (the program's name, then each
// running encoding with how far it has come) and the lines of its menu for
// those encodings. Plain functions, so tests read them without a tray.

#include <QString>
#include <vector>

struct RunningJob {
    QString title;    // the window's title, the picture's name
    int percent = 0;  // of the search done
};

// "lena.bmp: 37%"
QString RunningJobText(const RunningJob& job);
// The program's name alone, or with one line per running encoding.
QString TrayToolTip(const QString& programTitle, const std::vector<RunningJob>& jobs);
