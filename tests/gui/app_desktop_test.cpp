// The desktop files: the Exec argument's quoting, the entry and the ".tsi"
// type as shipped, and the registration for the user, which writes only what
// changed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "app_fakes.h"
#include "generated/Version.h"
#include "shell/DesktopIntegration.h"

namespace {

// Compares the generated desktop entry and MIME package with expected text, then runs the
// registration in a throwaway data folder and looks at what lands on disk. RegisterWithDesktop
// reports a changed flag for each of its three files, and the tests call it repeatedly on one
// folder to see which flags stay down. Read fetches the written bytes for comparison; it gives an
// empty array for a file it cannot open, so a missing file fails against non-empty expected text.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two layers of escaping meet here. Inside the double quotes a dollar, quote, backtick or
// backslash gets a backslash in front, and then each backslash is doubled because the entry's
// value is itself an escaped string. So $ ends up behind two backslashes, and one backslash in the
// path becomes four. A percent sign is doubled instead, since a single one would start a field
// code, and that alone needs no quotes. A line break has no valid form and gives an empty
// argument.
TEST(DesktopExec, QuotesWhatTheDesktopWouldSplitOrExpand) {
    const struct {
        const char* program;
        const char* argument;
    } cases[] = {
        {"/usr/bin/tessaran", "/usr/bin/tessaran"},
        {"/opt/my apps/tessaran", "\"/opt/my apps/tessaran\""},
        {"/opt/$HOME/t", "\"/opt/\\\\$HOME/t\""},
        {"/opt/a\"b/t", "\"/opt/a\\\\\"b/t\""},
        {"/opt/back\\slash/t", "\"/opt/back\\\\\\\\slash/t\""},
        {"/opt/100%/t", "/opt/100%%/t"},
        {"/opt/x`id`/t", "\"/opt/x\\\\`id\\\\`/t\""},
        {"/opt/line\nbreak/t", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArgument(QString::fromUtf8(c.program)), QString::fromUtf8(c.argument)) << c.program;
}

TEST(DesktopFiles, EntryOpensTsiFilesWithThisProgramAndTheTypeIsKnownByNameAndContent) {
    const QString entry = DesktopEntryFor(QStringLiteral("/opt/my apps/tessaran"));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The line breaks at both ends of the searched text pin a whole line, so nothing may stand
    // before Exec or after %F. The field code %F takes a list of files, so one start can open
    // several.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/opt/my apps/tessaran\" %F\n"))) << entry.toStdString();
    EXPECT_TRUE(
        entry.contains(QStringLiteral("\nMimeType=application/x-tessaran-image;application/x-tessaran-quadtree;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=tessaran\n")));
    // A path that cannot be quoted yields no entry at all, rather than one with an empty Exec
    // line.
    EXPECT_TRUE(DesktopEntryFor(QStringLiteral("/bad\npath")).isEmpty());

    const QString mime = MimePackage();
    EXPECT_TRUE(mime.contains(QStringLiteral("<mime-type type=\"application/x-tessaran-image\">")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<comment>Tessaran Image</comment>")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"*.tsi\"/>")));
    // The XML holds a backslash and a zero as two characters, the escape for a NUL byte, which
    // could not stand in XML itself.
    EXPECT_TRUE(mime.contains(QStringLiteral("value=\"FRC\\0\"")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<mime-type type=\"application/x-tessaran-quadtree\">")));
    EXPECT_TRUE(mime.contains(QStringLiteral("<glob pattern=\"*.tsq\"/>")));
    EXPECT_TRUE(mime.contains(QStringLiteral("value=\"FRQT\"")));
}

TEST(DesktopRegistration, WritesTheThreeFilesOnceUnderTheDataFolder) {
    appfakes::PrivateFolders folders;
    // PrivateFolders points XDG_DATA_HOME at its own data folder, and UserDataHome has to follow
    // it.
    EXPECT_EQ(UserDataHome(), folders.path(QStringLiteral("data")));
    const QString data = folders.path(QStringLiteral("data"));

    const RegistrationResult first = RegisterWithDesktop(data, QStringLiteral("/usr/bin/tessaran"), false);
    EXPECT_TRUE(first.mimeChanged && first.entryChanged && first.iconChanged);
    EXPECT_EQ(Read(data + QStringLiteral("/mime/packages/tessaran.xml")), MimePackage().toUtf8());
    EXPECT_EQ(Read(data + QStringLiteral("/applications/") + DesktopEntryName()),
              DesktopEntryFor(QStringLiteral("/usr/bin/tessaran")).toUtf8());
    EXPECT_EQ(QImage(data + QStringLiteral("/icons/hicolor/48x48/apps/tessaran.png")).size(), QSize(48, 48));

    // Same folder and same program, so the contents match what is on disk and nothing counts as
    // changed.
    const RegistrationResult again = RegisterWithDesktop(data, QStringLiteral("/usr/bin/tessaran"), false);
    EXPECT_FALSE(again.mimeChanged || again.entryChanged || again.iconChanged);
    // A program that moved gets its entry rewritten, nothing else.
    const RegistrationResult moved = RegisterWithDesktop(data, QStringLiteral("/opt/tessaran"), false);
    // The entry is the one file that names the program's path; the MIME package and the icon do
    // not depend on it.
    EXPECT_TRUE(moved.entryChanged);
    EXPECT_FALSE(moved.mimeChanged || moved.iconChanged);
}

TEST(DesktopRegistration, TheEntryIsNamedByTheIdAndTheFormerOneGoesOnlyWhenItIsThisProgramsOwn) {
    EXPECT_EQ(DesktopEntryName(), QStringLiteral(TESSARAN_APP_ID ".desktop"));
    appfakes::PrivateFolders folders;
    const QString data = folders.path(QStringLiteral("data"));
    const QString former = data + QStringLiteral("/applications/tessaran.desktop");
    // An ASSERT that fails in here leaves just the lambda, not the test. The file is closed when
    // the lambda returns, so the bytes are on disk before the registration looks at them. Opening
    // for writing also empties the file, so each call replaces what was planted before.
    auto plant = [&](const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/applications")));
        QFile file(former);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // What an earlier version wrote for this program: one file per start.
    QString earlier = DesktopEntryFor(QStringLiteral("/usr/bin/tessaran"));
    // Turning %F back into %f rebuilds the former text from today's entry; the rest has to match
    // for the registration to recognise the file as its own.
    earlier.replace(QStringLiteral(" %F\n"), QStringLiteral(" %f\n"));
    plant(earlier.toUtf8());
    RegisterWithDesktop(data, QStringLiteral("/usr/bin/tessaran"), false);
    EXPECT_FALSE(QFile::exists(former));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("/applications/") + DesktopEntryName()));
    // Anything else by that name is the user's: an entry of their own, or
    // this program's entry edited by hand.
    for (const QByteArray& own : {QByteArray("[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n"),
                                  earlier.toUtf8() + "NoDisplay=true\n"}) {
        // The second of these differs from the removable entry by one added line, so resemblance
        // is not enough: the file must survive byte for byte.
        plant(own);
        RegisterWithDesktop(data, QStringLiteral("/usr/bin/tessaran"), false);
        EXPECT_EQ(Read(former), own);
    }
}

TEST(DesktopRegistration, AnInstalledProgramIsKnownByTheEntryBesideIt) {
    appfakes::PrivateFolders folders;
    // The entry is looked for relative to the program: from prefix/bin/tessaran to
    // prefix/share/applications.
    const QString prefix = folders.path(QStringLiteral("files/usr"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/share/applications/") + DesktopEntryName()));
    // A folder by the entry's name is no entry.
    EXPECT_FALSE(InstalledWithDesktopEntry(prefix + QStringLiteral("/bin/tessaran")));
    // The folder must go first, or the file of the same name could not be created.
    ASSERT_TRUE(QDir(prefix + QStringLiteral("/share/applications")).rmdir(DesktopEntryName()));
    QFile entry(prefix + QStringLiteral("/share/applications/") + DesktopEntryName());
    // Opening for writing creates an empty file. That is enough for the check below, so the
    // entry's presence counts and not its content.
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.close();
    EXPECT_TRUE(InstalledWithDesktopEntry(prefix + QStringLiteral("/bin/tessaran")));
    // A build tree has no entry beside its program, nor has a bare name.
    EXPECT_FALSE(InstalledWithDesktopEntry(folders.path(QStringLiteral("files/build/app/tessaran"))));
    EXPECT_FALSE(InstalledWithDesktopEntry(QString()));
}

TEST(DesktopRegistration, FolderThatCannotBeWrittenIsLeftOutQuietly) {
    appfakes::PrivateFolders folders;
    // A file where the data folder should be.
    QFile blocker(folders.path(QStringLiteral("blocked")));
    // No folder can be made beneath a plain file, so each of the three writes fails and its flag
    // must stay false.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const RegistrationResult result =
        RegisterWithDesktop(blocker.fileName(), QStringLiteral("/usr/bin/tessaran"), false);
    EXPECT_FALSE(result.mimeChanged || result.entryChanged || result.iconChanged);
    // An empty data folder is likewise no place to write, and must not be taken as the root or the
    // current folder.
    EXPECT_FALSE(RegisterWithDesktop(QString(), QStringLiteral("/usr/bin/tessaran"), false).entryChanged);
}

}  // namespace
