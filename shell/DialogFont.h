#pragma once
// The font a dialog is laid out in: the face it names where this machine has
// it, else a plain sans-serif face of the same size. Asking for a missing
// face outright lets fontconfig stand in its nearest match, which for an
// informal face such as "Comic Sans MS" is a calligraphic script; so a
// missing face is never asked for, and the stand-ins are listed, plain
// faces first, the desktop's own last.

#include <QFont>
#include <QString>
#include <QStringList>

QFont DialogFont(const QString& family, int pointSize);

// The faces DialogFont asks for, in order, when it is given this family.
QStringList DialogFontFamilies(const QString& family);
