// The start-up rules that need no window: the command line, the resume scan,
// and the single-instance key, request and hand-over.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <cstdio>
#include <future>

#include "app_fakes.h"
#include "generated/Version.h"
#include "job/QuadtreeEncodingJob.h"
#include "platform/qt/LocalPath.h"
#include "shell/SingleInstance.h"
#include "shell/StartUpRules.h"
#include "support/FixtureFiles.h"

namespace {

using Args = std::vector<std::string>;

// The first argument that is neither empty nor an option wins and later ones are dropped. A
// leading dash marks an option until "--" is met; after it a dash is part of the name, so "--"
// followed by "--" opens a file called "--".
TEST(StartUpCommandLine, AtMostOnePathAndNothingElseCounts) {
    const struct {
        Args arguments;
        std::optional<std::string> file;
    } cases[] = {
        {{}, std::nullopt},
        {{"lena.bmp"}, "lena.bmp"},
        {{"/pictures/lena.bmp", "second.bmp"}, "/pictures/lena.bmp"},
        {{"-p", "lena.bmp"}, "lena.bmp"},
        {{"--print", "--dde"}, std::nullopt},
        {{"", "x.tsi"}, "x.tsi"},
        {{"--", "-odd name.bmp"}, "-odd name.bmp"},
        {{"--", "--"}, "--"},
    };
    for (const auto& c : cases) {
        // Brackets around each argument make an empty one visible in a failure message.
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(FileToOpenAtStartUp(c.arguments), c.file) << shown;
    }
}

// One folder holds three checkpoints that can be resumed among files that each miss a single
// condition: the extension, the content, write permission, a visible name, or being a regular
// file. The scan must return exactly the three.
TEST(ResumeScan, TakesOnlyWritableVisibleCheckpoints) {
    appfakes::PrivateFolders folders;
    const std::string dir = folders.file("Tessaran");
    const std::string first = fixtures::SaveCheckpointPair(dir, "lena");
    const std::string second = fixtures::SaveCheckpointPair(dir, "my.photo");
    // Not checkpoints, or never considered.
    fixtures::SaveBytes(dir + "/notes.txt", {'h', 'e', 'l', 'l', 'o'});
    fixtures::SaveBytes(dir + "/job.tsi", fixtures::CompressedFileBytes(256, 256));
    fixtures::SaveBytes(dir + "/empty.tmp", {});
    // Starts like a checkpoint but ends after six bytes, so the opening bytes alone must not be
    // enough.
    fixtures::SaveBytes(dir + "/short.tmp", {'T', 'M', 'P', 0, 1, 2});
    // A complete pair that would be taken but for its mode: 0444 leaves nobody write permission.
    const std::string locked = fixtures::SaveCheckpointPair(dir, "locked");
    ::chmod(locked.c_str(), 0444);
    fixtures::SaveCheckpointPair(dir, ".hidden");
    std::filesystem::create_directories(dir + "/sub.tmp");
    // The link leads to a valid checkpoint already in the folder; following it would offer the
    // same job twice.
    std::filesystem::create_symlink(first, dir + "/link.tmp");

    // A quadtree job's checkpoint is one file, its picture inside; a damaged
    // one is passed over.
    QuadtreeJob job = FreshQuadtreeJob(fixtures::NaturalPicture(96, 64), QuadtreeChoice{});
    const std::string tree = dir + "/tree.tmp";
    fixtures::SaveBytes(tree, QuadtreeCheckpointBytes(job));
    std::vector<std::uint8_t> cut = QuadtreeCheckpointBytes(job);
    // One byte short at the end, so the start of the file is still intact and the damage shows
    // only when the whole is checked.
    cut.pop_back();
    fixtures::SaveBytes(dir + "/cut.tmp", cut);

    std::vector<std::string> found = CheckpointsToResume(dir);
    // Sorted because the scan's order is not part of what is tested; the expected list is in name
    // order already.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{first, second, tree}));
}

TEST(ResumeScan, MissingFolderGivesNothing) {
    appfakes::PrivateFolders folders;
    EXPECT_TRUE(CheckpointsToResume(folders.file("no such folder")).empty());
}

// Characters unfit for a file name become underscores: in "../x y" the slash and the space are
// replaced while the dots stay, giving ".._x_y". An empty user name drops the dash as well.
TEST(SingleInstanceKey, NamedFromTheProgramAndTheUser) {
    EXPECT_EQ(SingleInstanceKey("alice"), QStringLiteral("Tessaran_" TESSARAN_VERSION "-alice"));
    EXPECT_EQ(SingleInstanceKey(""), QStringLiteral("Tessaran_" TESSARAN_VERSION));
    // Nothing in a user name can climb out of the socket's folder.
    EXPECT_EQ(SingleInstanceKey("../x y"), QStringLiteral("Tessaran_" TESSARAN_VERSION "-.._x_y"));
    EXPECT_NE(SingleInstanceKey("alice"), SingleInstanceKey("bob"));
}

// Walks down the choices in order: the runtime folder if it is private, then a folder named after
// the user's id in TMPDIR, then some other name if that one has been taken by a link. Each step
// spoils the choice before it, so the order of the steps matters.
TEST(SingleInstanceKey, SocketLiesOnlyInAFolderPrivateToTheUser) {
    appfakes::PrivateFolders folders;
    EXPECT_EQ(SingleInstanceServerName(QStringLiteral("k")), folders.path(QStringLiteral("runtime/k")));
    // A runtime folder others may enter is not used, nor is a shared
    // temporary folder itself: a folder of the user's own is made there.
    const QString own = folders.path(QStringLiteral("tmp/tessaran-%1").arg(::geteuid()));
    // A single extra bit, search permission for others, is enough to rule the runtime folder out.
    QFile::setPermissions(folders.path(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
    EXPECT_EQ(SingleInstanceServerName(QStringLiteral("k")), own + QStringLiteral("/k"));
    struct stat st {};
    // lstat looks at the name itself, so a link there would not pass for the folder it leads to.
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstanceServerName(QStringLiteral("k")), own + QStringLiteral("/k"));
    // A link planted under that name is never followed.
    QDir(own).removeRecursively();
    // The real folder was removed just above because a link cannot be created over an existing
    // name.
    ASSERT_TRUE(QFile::link(folders.path(QStringLiteral("files")), own));
    // Neither the link's name nor an empty one will do: the caller still needs a name to listen
    // on.
    const QString name = SingleInstanceServerName(QStringLiteral("k"));
    EXPECT_FALSE(name.startsWith(own)) << name.toStdString();
    EXPECT_FALSE(name.isEmpty());
}

// File names are bytes and need not be UTF-8, while QString holds UTF-16. The samples are a
// Latin-1 byte, every byte but NUL and the slash, an encoded lone surrogate (invalid in UTF-8),
// and a valid four-byte character followed by a stray 0xFF.
TEST(LocalPath, EveryByteOfANameComesBack) {
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        if (b != '/') everyByte += static_cast<char>(b);
    for (const std::string& name : {std::string("/a/lena.bmp"), std::string("/a/caf\xe9.bmp"), everyByte,
                                    std::string("\xed\xb3\xa9"), std::string("\xf0\x9f\x98\x80\xff")}) {
        // The surrogate's three bytes must come back as three, not be confused with a single byte
        // that was escaped on the way in.
        EXPECT_EQ(platform::qt::PathFromQString(platform::qt::PathToQString(name)), name);
        // And it travels to the first copy whole.
        const auto back = DecodeInstanceRequest(EncodeInstanceRequest({platform::qt::PathToQString("/" + name)}));
        // The slash put in front makes the path absolute, as the decoder refuses relative ones.
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(platform::qt::PathFromQString(back->openPath), "/" + name);
    }
    // Valid UTF-8 must become ordinary text. The literal is split because a hex escape would
    // swallow the following "e" as another digit.
    EXPECT_EQ(platform::qt::PathToQString("gr\xc3\xbc\xc3\x9f"
                                          "e"),
              QString::fromUtf8("gr\xc3\xbc\xc3\x9f"
                                "e"));
}

TEST(InstanceRequest, RoundTripsAndRefusesWhatIsNotOurs) {
    // Holds a line break, which would end the request early, and "%41", which must return as those
    // three characters and not as "A".
    const QString odd = QString::fromUtf8("/pictures/Gr\xc3\xbc\xc3\x9f\x65 %41\nnew line.bmp");
    for (const QString& path : {QString(), QStringLiteral("/a/lena.bmp"), odd}) {
        const QByteArray line = EncodeInstanceRequest({path});
        EXPECT_TRUE(line.endsWith('\n'));
        EXPECT_EQ(line.count('\n'), 1) << "one line, whatever the path holds";
        const auto back = DecodeInstanceRequest(line);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->openPath, path);
    }
    // Refused in turn: nothing, an unknown word, an empty path, a relative path, an encoded NUL,
    // and a known word with a letter too many.
    for (const char* bad : {"", "HELLO\n", "OPEN \n", "OPEN relative.bmp\n", "OPEN /a%00b\n", "SHOWX\n"})
        EXPECT_FALSE(DecodeInstanceRequest(bad).has_value()) << bad;
}

TEST(SingleInstance, LaterCopyHandsItsFileToTheFirst) {
    appfakes::PrivateFolders folders;
    SingleInstance first(folders.serverName());
    ASSERT_EQ(first.Claim({}), SingleInstance::Role::First);
    // The spy is in place before the later copy starts, so its request cannot slip by unrecorded.
    QSignalSpy spy(&first, &SingleInstance::requested);

    // The later copy blocks until it is answered, so it runs in a thread of its own.
    auto later = std::async(std::launch::async, [&] {
        SingleInstance second(folders.serverName());
        return second.Claim({QStringLiteral("/pictures/lena.bmp")});
    });
    // The first copy answers from this thread's event loop. Calling get() straight away would stop
    // that loop and leave the later copy without an answer, so the future is polled with a zero
    // wait while events are processed.
    ASSERT_TRUE(
        appfakes::WaitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), SingleInstance::Role::HandedOver);
    // The later copy may have its answer before the signal is seen here, hence a second wait.
    ASSERT_TRUE(appfakes::WaitFor([&] { return spy.count() == 1; }));
    EXPECT_EQ(spy.at(0).at(0).value<InstanceRequest>().openPath, QStringLiteral("/pictures/lena.bmp"));
}

TEST(SingleInstance, SocketLeftByACrashedCopyIsTakenOver) {
    appfakes::PrivateFolders folders;
    // A file where the socket should be, and nobody listening.
    fixtures::SaveBytes(folders.serverName().toStdString(), {'x'});
    SingleInstance copy(folders.serverName());
    EXPECT_EQ(copy.Claim({}), SingleInstance::Role::First);

    // Being First is not proof of listening; a further copy that gets an answer is.
    auto later = std::async(std::launch::async, [&] {
        SingleInstance again(folders.serverName());
        return again.Claim({});
    });
    ASSERT_TRUE(
        appfakes::WaitFor([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(later.get(), SingleInstance::Role::HandedOver);
}

// Runs f with standard error going to a file; returns what was written.
template <class F>
std::string CaptureStandardError(F f) {
    // Text still buffered belongs to the real standard error and is written out before the
    // descriptor is switched.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // Keeps a second descriptor to the real standard error, without which it could not be
    // restored. The switch is made at descriptor level, so output that bypasses stderr's buffer is
    // caught too.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(::fileno(capture), STDERR_FILENO);
    f();
    // Flushed while the descriptor still leads to the capture file; after the switch back the
    // remainder would miss it.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::rewind(capture);
    std::string text;
    // An int, because EOF must stay distinct from the byte 0xFF.
    for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

TEST(SingleInstance, NameHeldByAStrangerIsReportedAndLeftAlone) {
    appfakes::PrivateFolders folders;
    // The server lives in this process and belongs to the same user, so the replaced peer check is
    // what makes it a stranger.
    QLocalServer stranger;
    stranger.setSocketOptions(QLocalServer::NoOptions);
    ASSERT_TRUE(stranger.listen(folders.serverName()));
    // The peer check sees someone else's program at the other end.
    SingleInstance copy(folders.serverName(), nullptr, [](const QLocalSocket&) { return false; });
    SingleInstance::Role role{};
    const std::string said = CaptureStandardError([&] { role = copy.Claim({QStringLiteral("/pictures/lena.bmp")}); });
    EXPECT_EQ(role, SingleInstance::Role::Failed);
    EXPECT_NE(said.find("held by a program of another user"), std::string::npos) << said;
    EXPECT_NE(said.find(folders.serverName().toStdString()), std::string::npos) << said;
    // A stale socket is taken over, but this one is in use: the failed claim must neither stop the
    // server nor delete its socket file.
    EXPECT_TRUE(stranger.isListening());
    EXPECT_TRUE(QFileInfo::exists(folders.serverName()));
}

}  // namespace
