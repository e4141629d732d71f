#include "shell/DialogFont.h"

#include <QFontDatabase>

namespace {

// Plain faces found on most desktops, the first installed one taking the
// place of a missing face.
const char* const kPlainFaces[] = {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Cantarell",
                                   "Nimbus Sans", "Arial",     "Helvetica"};

bool Installed(const QString& family) {
    // The list of installed families, not hasFamily(): that one counts a
    // face fontconfig would merely substitute.
    static const QStringList families = QFontDatabase::families();
    return !family.isEmpty() && families.contains(family, Qt::CaseInsensitive);
}

}  // namespace

QStringList DialogFontFamilies(const QString& family) {
    QStringList families;
    if (Installed(family)) families << family;
    for (const char* face : kPlainFaces)
        if (Installed(QString::fromLatin1(face))) families << QString::fromLatin1(face);
    const QString desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    if (Installed(desktop) && !families.contains(desktop, Qt::CaseInsensitive)) families << desktop;
    return families;
}

QFont DialogFont(const QString& family, int pointSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QStringList families = DialogFontFamilies(family);
    if (!families.isEmpty()) font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(pointSize);
    return font;
}
