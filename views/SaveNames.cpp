/*
 * Derives a save name from a dialog filter's text and a document's path and title. An empty suffix
 * from FilterSuffix can go straight into the other two functions, which then add nothing.
 */
#include "views/SaveNames.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "job/CheckpointNames.h"
#include "platform/qt/LocalPath.h"

namespace {

// By their links resolved where they exist, else as written.
bool SameFolder(const QString& a, const QString& b) {
    const QString realA = QFileInfo(a).canonicalFilePath(), realB = QFileInfo(b).canonicalFilePath();
    if (!realA.isEmpty() && !realB.isEmpty()) return realA == realB;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

}  // namespace

QString FilterSuffix(const QString& filter) {
    // The letters and digits must run up to a blank, ")" or ";", so "(*.png *.jpg)" gives "png"
    // and "(*.tar.gz)" gives nothing.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)[ );]"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString WithSuffix(const QString& name, const QString& suffix) {
    if (name.isEmpty() || suffix.isEmpty()) return name;
    // Without a slash this is -1 and mid(0) takes the whole name. Only the last part counts:
    // "/a.b/lena" still gets a suffix, "lena." does not.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const QString file = name.mid(slash + 1);
    if (file.contains(QLatin1Char('.'))) return name;
    return name + QLatin1Char('.') + suffix;
}

QString SuggestedSaveName(const std::string& path, const std::string& title, const QString& suffix,
                          const std::string& checkpointFolder) {
    QString name = QString::fromStdString(CheckpointBaseName(title));
    if (name.isEmpty()) return {};
    if (!suffix.isEmpty()) name += QLatin1Char('.') + suffix;
    if (path.empty()) return name;
    const QString folder = QFileInfo(platform::qt::PathToQString(path)).absolutePath();
    // A bare name leaves the choice of folder to the dialog.
    if (!checkpointFolder.empty() && SameFolder(folder, platform::qt::PathToQString(checkpointFolder))) return name;
    return folder + QLatin1Char('/') + name;
}
