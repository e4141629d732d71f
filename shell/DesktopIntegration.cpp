#include "shell/DesktopIntegration.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include "artwork/Pictures.h"
#include "generated/Version.h"

// The resources live in the library; a program linking it statically must
// ask for them by name.
static void InitDesktopResources() { Q_INIT_RESOURCE(desktop); }

namespace {

constexpr int kIconSide = 48;

QByteArray ReadResource(const QString& name) {
    InitDesktopResources();
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes bytes unless the file holds them already; true when it wrote.
bool WriteIfDifferent(const QString& path, const QByteArray& bytes) {
    if (bytes.isEmpty()) return false;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
}

QByteArray IconPng() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    artwork::ApplicationIcon().pixmap(kIconSide, kIconSide).toImage().save(&buffer, "PNG");
    return bytes;
}

void RunDetached(const QString& tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (!program.isEmpty()) QProcess::startDetached(program, {folder});
}

// Before the entry was named by the application's id it was tessaran.desktop,
// with Exec taking one file; this program's own entry of that kind would show
// a second Tessaran in the menus. It goes only when it is byte for byte what
// this program wrote there; any other file of that name is the user's.
void RemoveFormerEntry(const QString& applications, const QString& program) {
    const QString former = applications + QStringLiteral("/tessaran.desktop");
    QFile file(former);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    file.close();
    QString written = DesktopEntryFor(program);
    written.replace(QStringLiteral(" %F\n"), QStringLiteral(" %f\n"));
    if (!written.isEmpty() && bytes == written.toUtf8()) QFile::remove(former);
}

}  // namespace

QString DesktopExecArgument(const QString& program) {
    if (program.isEmpty() || program.contains(QLatin1Char('\n')) || program.contains(QLatin1Char('\r'))) return {};
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = false;
    for (QChar c : program) quote = quote || reserved.contains(c);
    QString argument;
    if (quote) {
        argument += QLatin1Char('"');
        for (QChar c : program) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = program;
    }
    // A literal percent sign is doubled; then the key's string type escapes
    // every backslash once more.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return argument;
}

QString DesktopEntryFor(const QString& program) {
    const QString exec = DesktopExecArgument(program);
    if (exec.isEmpty()) return {};
    QString entry = QString::fromUtf8(ReadResource(QStringLiteral(":/desktop/") + DesktopEntryName()));
    entry.replace(QStringLiteral("\nExec=tessaran %F\n"), QStringLiteral("\nExec=") + exec + QStringLiteral(" %F\n"));
    return entry;
}

QString DesktopEntryName() { return QStringLiteral(TESSARAN_APP_ID ".desktop"); }

QString MimePackage() { return QString::fromUtf8(ReadResource(QStringLiteral(":/desktop/tessaran-mime.xml"))); }

QString UserDataHome() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.startsWith(QLatin1Char('/'))) return data;
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QString() : home + QStringLiteral("/.local/share");
}

bool InstalledWithDesktopEntry(const QString& program) {
    if (program.isEmpty()) return false;
    const QString entry =
        QFileInfo(program).absolutePath() + QStringLiteral("/../share/applications/") + DesktopEntryName();
    return QFileInfo(entry).isFile();
}

RegistrationResult RegisterWithDesktop(const QString& dataHome, const QString& program, bool refreshCaches) {
    RegistrationResult result;
    if (dataHome.isEmpty()) return result;
    const QString mimeFolder = dataHome + QStringLiteral("/mime");
    const QString applications = dataHome + QStringLiteral("/applications");
    result.mimeChanged =
        WriteIfDifferent(mimeFolder + QStringLiteral("/packages/tessaran.xml"), MimePackage().toUtf8());
    result.iconChanged =
        WriteIfDifferent(dataHome + QStringLiteral("/icons/hicolor/%1x%1/apps/tessaran.png").arg(kIconSide), IconPng());
    result.entryChanged =
        WriteIfDifferent(applications + QLatin1Char('/') + DesktopEntryName(), DesktopEntryFor(program).toUtf8());
    RemoveFormerEntry(applications, program);
    if (refreshCaches) {
        if (result.mimeChanged) RunDetached(QStringLiteral("update-mime-database"), mimeFolder);
        if (result.entryChanged) RunDetached(QStringLiteral("update-desktop-database"), applications);
    }
    return result;
}
