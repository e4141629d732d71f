/*
 * Runs the file writers and the checkpoint folder functions on real files and checks what is left
 * on disk afterwards. Each test works in a temporary folder of its own, and many compare the
 * folder's whole listing, so that a forgotten temporary shows up as well as wrong content. To try
 * every point of failure, a test first counts the system calls of a good write with
 * FaultyWriteCalls, then repeats the write once per call with that call failing. Other tests plant
 * links, locks, modes or foreign files, or kill a forked child in the middle of a write.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"
#include "support/FaultyWriteCalls.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using fixtures::FaultyWriteCalls;

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// any text.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the callback that fills the file. The text is captured by copy, as the callback outlives
// the temporary string most callers pass.
auto WriteText(const std::string& text) {
    return [text](platform::File& f) { f.Write(text.data(), text.size()); };
}

// Uses lstat, so a link would be judged by itself and not by its target. Only the nine permission
// bits are returned.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// Records the flags of every open.
struct FlagRecorder : platform::WriteCalls {
    // In the order of the opens, so flags[0] belongs to the first file a write opens, its
    // temporary.
    std::vector<int> flags;
    int Open(const std::string& path, int f, mode_t mode) override {
        flags.push_back(f);
        // Passed on to the real call, so the write runs its normal course while it is recorded.
        return platform::WriteCalls::Open(path, f, mode);
    }
};

}  // namespace

// Whichever call fails, the target must hold either its old content, with an error thrown, or all
// of the new content.
TEST(SafeFile, AFailureAtAnyCallLeavesTheOldFileAndNoTemporary) {
    fixtures::TempFolder tmp;
    const auto target = (tmp.path() / "job.tsi").string();
    platform::WriteFileSafely(target, WriteText("first good file"));
    // Made without arguments it only counts. The counted write replaces an existing file, as the
    // failing ones do, so the call numbers match.
    FaultyWriteCalls counting;
    platform::WriteFileSafely(target, WriteText("second file"), counting);
    ASSERT_GE(counting.count(), 4);  // open, write, fsync, rename (and the folder's fsync)
    platform::WriteFileSafely(target, WriteText("first good file"));
    for (int at = 0; at < counting.count(); ++at) {
        FaultyWriteCalls failing(FaultyWriteCalls::Fault::Fail, at);
        try {
            platform::WriteFileSafely(target, WriteText("second file"), failing);
            // Only the folder's fsync after the rename may fail unreported:
            // the new file is in place by then.
            EXPECT_EQ(Slurp(target), "second file") << "call " << at;
            // The new text is in place on this path, so the old one is put back for the next
            // round. After a thrown error it is still there.
            platform::WriteFileSafely(target, WriteText("first good file"));
        } catch (const platform::FileError& e) {
            // The error names the file the caller asked for, not the temporary the failing call
            // worked on.
            EXPECT_EQ(e.path(), target);
            EXPECT_EQ(Slurp(target), "first good file") << "call " << at;
        }
        EXPECT_EQ(tmp.Names(), std::vector<std::string>{"job.tsi"}) << "call " << at;
    }
    // A writer that fails half-way leaves nothing behind but the old file.
    EXPECT_THROW(platform::WriteFileSafely(target,
                                           [](platform::File& f) {
                                               // The temporary already holds two bytes when the
                                               // callback throws, so this covers cleaning up after
                                               // an error that comes from the caller's code and not
                                               // from a system call.
                                               f.Write("xx", 2);
                                               throw platform::FileError("x", "broken");
                                           }),
                 platform::FileError);
    EXPECT_EQ(Slurp(target), "first good file");
    EXPECT_EQ(tmp.Names(), std::vector<std::string>{"job.tsi"});
}

TEST(SafeFile, VanishedFolderReportsThePath) {
    fixtures::TempFolder tmp;
    const auto target = (tmp.path() / "gone" / "job.tsi").string();
    try {
        platform::WriteFileSafely(target, WriteText("x"));
        // Reached only if the write returns without an error; without it such a write would pass
        // unnoticed.
        FAIL();
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.path(), target);
    }
}

// Two files cannot be replaced in one step, so the test pins down which mixtures a failure between
// the two renames may leave.
TEST(SafeFile, PairFailureLeavesNoTemporaryAndRenamesTheFirstLast) {
    fixtures::TempFolder tmp;
    const auto job = (tmp.path() / "lena.tmp").string(), picture = (tmp.path() / "lena.bmp").string();
    platform::WriteFilePairSafely(job, WriteText("job 1"), picture, WriteText("picture 1"));
    FaultyWriteCalls counting;
    platform::WriteFilePairSafely(job, WriteText("job 2"), picture, WriteText("picture 2"), counting);
    for (int at = 0; at < counting.count(); ++at) {
        // Both files are reset at the top of each round, since the round before may have replaced
        // neither, one or both.
        platform::WriteFilePairSafely(job, WriteText("job 1"), picture, WriteText("picture 1"));
        FaultyWriteCalls failing(FaultyWriteCalls::Fault::Fail, at);
        try {
            platform::WriteFilePairSafely(job, WriteText("job 2"), picture, WriteText("picture 2"), failing);
        } catch (const platform::FileError&) {}
        // The picture goes in place first, the job last: a job on disk has
        // the picture it was written with, or the old one.
        const std::string j = Slurp(job), p = Slurp(picture);
        // The mixture ruled out is the new job beside the old picture. The old job beside the new
        // picture is allowed, as the picture is renamed first.
        EXPECT_TRUE((j == "job 1" && (p == "picture 1" || p == "picture 2")) || (j == "job 2" && p == "picture 2"))
            << "call " << at << ": " << j << " beside " << p;
        EXPECT_EQ(tmp.Names(), (std::vector<std::string>{"lena.bmp", "lena.tmp"})) << "call " << at;
    }
}

TEST(SafeFile, TemporaryIsNewAndNeverFollowsALink) {
    fixtures::TempFolder tmp;
    FlagRecorder recorder;
    platform::WriteFileSafely((tmp.path() / "a.tsi").string(), WriteText("x"), recorder);
    ASSERT_FALSE(recorder.flags.empty());
    // O_EXCL makes the open fail if the name exists, and O_NOFOLLOW refuses a link there. All
    // three flags must be set, hence the comparison with the whole mask.
    EXPECT_EQ(recorder.flags[0] & (O_CREAT | O_EXCL | O_NOFOLLOW), O_CREAT | O_EXCL | O_NOFOLLOW);
    EXPECT_EQ(recorder.flags[0] & O_TRUNC, 0);
}

// The target is looked at as the thing it is: a link is refused even though it leads to a regular
// file that could be written.
TEST(SafeFile, ReplacesOnlyRegularFilesAndNeverWritesThroughALink) {
    fixtures::TempFolder tmp;
    const fs::path precious = tmp.path() / "precious.txt";
    std::ofstream(precious) << "the user's own text";
    fs::create_symlink(precious, tmp.path() / "link.tsi");
    fs::create_directory(tmp.path() / "folder.tsi");
    // Simply opening a FIFO for writing would wait for a reader, so a writer that did so would
    // hang here instead of failing.
    ASSERT_EQ(::mkfifo((tmp.path() / "fifo.tsi").c_str(), 0600), 0);
    for (const char* name : {"link.tsi", "folder.tsi", "fifo.tsi"}) {
        EXPECT_THROW(platform::WriteFileSafely((tmp.path() / name).string(), WriteText("FRC")), platform::FileError)
            << name;
    }
    // Neither the link's target nor the three odd entries may have changed, and no temporary may
    // have joined them.
    EXPECT_EQ(Slurp(precious), "the user's own text");
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "link.tsi"));
    EXPECT_TRUE(fs::is_directory(tmp.path() / "folder.tsi"));
    EXPECT_TRUE(fs::is_fifo(tmp.path() / "fifo.tsi"));
    EXPECT_EQ(tmp.Names(), (std::vector<std::string>{"fifo.tsi", "folder.tsi", "link.tsi", "precious.txt"}));
}

TEST(SafeFile, ReplacedFileKeepsItsPermissionBits) {
    fixtures::TempFolder tmp;
    const fs::path target = tmp.path() / "private.tsi";
    // A fixed mask makes the mode of a fresh file predictable: 0666 without 022 is 0644. The old
    // mask is put back at the end, as it belongs to the whole process.
    const mode_t oldMask = ::umask(022);
    // 0664 has the group write bit that the mask 022 would remove, so keeping it shows that the
    // mode is taken from the old file. 0444 lacks the owner's write bit 0200 and is the one case
    // that needs the rule set to true.
    for (mode_t mode : {0600, 0640, 0664, 0444}) {
        platform::WriteFileSafely(target.string(), WriteText("old"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        // A read-only file is replaced only when the caller says so.
        platform::WriteFileSafely(target.string(), WriteText("new"), platform::WriteRules{(mode & 0200) == 0});
        EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(Slurp(target), "new");
        ::chmod(target.c_str(), 0600);
    }
    // With no old file to take a mode from, the next write must fall back to the mask.
    fs::remove(target);
    platform::WriteFileSafely(target.string(), WriteText("fresh"));
    EXPECT_EQ(ModeOf(target), 0644u);
    ::umask(oldMask);
}

// Shows that the name's pattern, the file's type and the lock decide what is removed, and that age
// does not.
TEST(SafeFile, OnlyAbandonedTemporariesOfOursAreRemovedAtTheNextWrite) {
    fixtures::TempFolder tmp;
    // Makes a file and sets its modification time back by the given number of hours.
    const auto plant = [&](const std::string& name, int hours) {
        std::ofstream(tmp.path() / name) << "x";
        fs::last_write_time(tmp.path() / name, fs::file_time_type::clock::now() - std::chrono::hours(hours));
    };
    // Names of other programs (browsers, download tools, the user) that look
    // like temporaries, old as they are: never touched.
    const std::vector<std::string> others = {".diary.part-2024-06",
                                             ".backup.tar.part-01-07",
                                             ".notes.txt.part-123-4",
                                             ".video.mp4.part-0011223344556677",
                                             ".a.tsi.part-0123456789abcdef",
                                             "e.tsi.tessaran-0123456789abcdef.part",
                                             ".f.tessaran-0123456789abcdeg.part"};
    // The near misses matter most: the name starting with e.tsi lacks the leading dot, and the one
    // ending in abcdeg.part has a g among its hexadecimal digits.
    for (const std::string& name : others) plant(name, 48);
    // Ours, left by a writer that died a moment ago: nobody holds it.
    plant(".g.tsi.tessaran-0123456789abcdef.part", 0);
    // Ours, being written: its writer holds the lock.
    plant(".h.tsi.tessaran-fedcba9876543210.part", 48);
    const int held = ::open((tmp.path() / ".h.tsi.tessaran-fedcba9876543210.part").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file description, so this descriptor stands in for another
    // writer although it is in the same process. The lock lasts until the descriptor is closed.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    fs::create_directory(tmp.path() / ".i.tessaran-0123456789abcdef.part");  // not a file
    fs::create_symlink(tmp.path() / "e.tsi.tessaran-0123456789abcdef.part",
                       tmp.path() / ".j.tessaran-0123456789abcdef.part");  // a link
    // Writing any file in the folder triggers the clean-up; its target has nothing to do with the
    // names planted.
    platform::WriteFileSafely((tmp.path() / "out.tsi").string(), WriteText("x"));
    std::vector<std::string> left = others;
    // Only .g is gone, though it was planted as new. The locked .h stays although it is 48 hours
    // old, and the folder and the link stay although their names fit the pattern.
    left.insert(left.end(), {".h.tsi.tessaran-fedcba9876543210.part", ".i.tessaran-0123456789abcdef.part",
                             ".j.tessaran-0123456789abcdef.part", "out.tsi"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(tmp.Names(), left);
    ::close(held);
    // Once its writer is gone it goes too.
    platform::WriteFileSafely((tmp.path() / "out.tsi").string(), WriteText("y"));
    EXPECT_FALSE(fs::exists(tmp.path() / ".h.tsi.tessaran-fedcba9876543210.part"));
}

// A process that dies in the middle of a write, by each kind of signal.
TEST(SafeFile, AProcessKilledWhileWritingLeavesNoTemporaryForLong) {
    // SIGKILL cannot be caught, so its temporary has to wait for the next write. The other signals
    // give the process a chance to remove it before it dies.
    const struct {
        int signal;
        bool leftUntilTheNextWrite;  // a kill the process cannot catch
    } cases[] = {{SIGKILL, true}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGQUIT, false}};
    for (const auto& c : cases) {
        fixtures::TempFolder tmp;
        const std::string target = tmp / "job.tsi";
        platform::WriteFileSafely(target, WriteText("old"));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // A forked child inherits ignored signals, for instance SIGHUP under nohup. Resetting
            // them first makes the outcome independent of how the tests were started.
            for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(s, SIG_DFL);
            // Called in the child only, so the signal handling of the test program itself stays as
            // it was.
            platform::RemoveTemporariesOnSignals();
            // The signal strikes inside the callback, when the temporary holds four bytes and has
            // not yet been renamed.
            platform::WriteFileSafely(target, [&](platform::File& f) {
                f.Write("half", 4);
                ::raise(c.signal);
            });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must die of the very signal it was sent. Tidying up and then exiting normally
        // would hide the cause from a parent, and reaching _exit would mean the signal was
        // swallowed.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.signal;
        EXPECT_EQ(Slurp(target), "old");
        // Two names are the target and the temporary left behind; one is the target alone.
        EXPECT_EQ(tmp.Names().size(), c.leftUntilTheNextWrite ? 2u : 1u) << c.signal;
        platform::WriteFileSafely(tmp / "other.tsi", WriteText("x"));
        EXPECT_EQ(tmp.Names(), (std::vector<std::string>{"job.tsi", "other.tsi"})) << c.signal;
    }
}

// What a long job asks before it starts gets the answer its last write would.
TEST(SafeFile, CheckWritableRefusesWhatTheWriteWouldWithTheSameMessage) {
    fixtures::TempFolder tmp;
    fs::create_symlink(tmp.path() / "nowhere", tmp.path() / "dangling.tsi");
    fs::create_directory(tmp.path() / "folder.tsi");
    std::ofstream(tmp.path() / "readonly.tsi") << "keep";
    ::chmod((tmp.path() / "readonly.tsi").c_str(), 0444);
    // Common Linux file systems allow 255 bytes in a name. 250 + 4 = 254 fits, 250 + 6 = 256 does
    // not. The accepted name is also a test of the temporary's: dot, full name, .tessaran-, 16
    // digits and .part would come to 286.
    const std::string longName(250, 'n');
    const struct {
        std::string path;
        bool refused;
    } cases[] = {
        {tmp / "dangling.tsi", true},
        {tmp / "folder.tsi", true},
        {tmp / "missing/out.tsi", true},
        {"", true},
        {tmp / "readonly.tsi", true},
        {tmp / (longName + "xxxxxx"), true},
        {tmp / "", true},
        {tmp / (longName + ".tsi"), false},
        {tmp / "new.tsi", false},
    };
    // The check runs before the write, while the path is still in its first state. An empty
    // message stands for success, so comparing the two strings covers accepted and refused paths
    // alike.
    for (const auto& c : cases) {
        std::string checked, written;
        try {
            platform::CheckWritable(c.path);
        } catch (const platform::FileError& e) {
            checked = e.what();
        }
        try {
            platform::WriteFileSafely(c.path, WriteText("x"));
        } catch (const platform::FileError& e) {
            written = e.what();
        }
        EXPECT_EQ(checked.empty(), !c.refused) << c.path << ": " << checked;
        EXPECT_EQ(checked, written) << c.path;
    }
    // Refused targets keep what they held, and the dangling link is neither followed nor replaced.
    EXPECT_EQ(Slurp(tmp.path() / "readonly.tsi"), "keep");
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "dangling.tsi"));
    // Nothing is left of the checks but what the writes made.
    std::vector<std::string> made = {"dangling.tsi", "folder.tsi", longName + ".tsi", "new.tsi", "readonly.tsi"};
    std::sort(made.begin(), made.end());
    EXPECT_EQ(tmp.Names(), made);
}

TEST(SafeFile, ANewFileNeverReplacesOne) {
    fixtures::TempFolder tmp;
    std::ofstream(tmp.path() / "taken.tsi") << "the user's";
    // WriteFileSafely would replace this regular file; WriteNewFileSafely must throw and leave it
    // as it is.
    EXPECT_THROW(platform::WriteNewFileSafely(tmp / "taken.tsi", WriteText("x")), platform::FileError);
    EXPECT_EQ(Slurp(tmp.path() / "taken.tsi"), "the user's");
    platform::WriteNewFileSafely(tmp / "free.tsi", WriteText("ours"));
    EXPECT_EQ(Slurp(tmp.path() / "free.tsi"), "ours");
    EXPECT_EQ(tmp.Names(), (std::vector<std::string>{"free.tsi", "taken.tsi"}));
}

// Files planted by another user in a folder both can write (a sticky /tmp):
// replaced only when they are writable for us, and never with their mode.
TEST(SafeFile, AnotherUsersFileGivesItsModeToNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    fixtures::TempFolder tmp;
    // Writable for everyone with the sticky bit, as /tmp usually is.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 01777), 0);
    const uid_t other = 65534;
    const mode_t oldMask = ::umask(022);
    // We are neither the owner nor in the file's group, so the last digit counts: 6 in 0666 and
    // 0646 allows writing, 4 does not. Root could open all four anyway, so the refusal has to come
    // from the mode itself.
    const struct {
        mode_t planted;
        bool replaced;  // without --force
    } cases[] = {{0666, true}, {0646, true}, {0644, false}, {0444, false}};
    for (const auto& c : cases) {
        const std::string target = tmp / "out.tsi";
        std::ofstream(target) << "planted";
        ASSERT_EQ(::chown(target.c_str(), other, other), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.planted), 0);
        bool replaced = true;
        try {
            platform::WriteFileSafely(target, WriteText("ours"));
        } catch (const platform::FileError& e) {
            replaced = false;
            EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
        }
        EXPECT_EQ(replaced, c.replaced) << std::oct << c.planted;
        // A refused file is written again with the rule that allows it, so the checks below hold
        // for every case.
        if (!replaced) platform::WriteFileSafely(target, WriteText("ours"), platform::WriteRules{true});
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0);
        // The file is a new one of our own and not the planted one refilled, and its mode comes
        // from the mask: 0644 even where 0666 was planted. Otherwise the other user could still
        // write to it.
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << std::oct << c.planted;
        EXPECT_EQ(Slurp(target), "ours");
        // Each round must plant a file afresh, not write into the one we just made.
        fs::remove(target);
    }
    ::umask(oldMask);
}

// Goes through a folder that has to be made, one that exists with too open a mode, and a link in
// its place.
TEST(CheckpointFolder, PrivateFolderRefusingLinksAndOpenModes) {
    fixtures::TempFolder tmp;
    std::string reason;
    const auto folder = platform::CheckpointFolderUnder(tmp.path().string(), &reason);
    ASSERT_TRUE(folder) << reason;
    EXPECT_EQ(*folder, (tmp.path() / "Tessaran").string());
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder opened to others is closed again.
    ::chmod(folder->c_str(), 0777);
    // The folder now exists with mode 0777; the call must accept it and bring it back to 0700, not
    // just find it there.
    ASSERT_TRUE(platform::CheckpointFolderUnder(tmp.path().string()));
    ::stat(folder->c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone's link in its place is refused.
    const auto other = tmp.path() / "elsewhere";
    // The link leads to a real folder, so only a check of the entry itself, without following it,
    // can tell the difference.
    fs::create_directories(other / "real");
    fs::create_directory_symlink(other / "real", other / "Tessaran");
    EXPECT_FALSE(platform::CheckpointFolderUnder(other.string(), &reason));
    EXPECT_NE(reason.find("symbolic link"), std::string::npos);
}

// Each entry besides the two lena files breaks one condition: hidden, not writable, not a file, or
// a link, even one to a file that is itself accepted.
TEST(CheckpointFolder, CandidatesAreWritableVisibleRegularFiles) {
    fixtures::TempFolder tmp;
    auto touch = [&](const char* name) { std::ofstream(tmp.path() / name) << "x"; };
    touch("lena.tmp");
    touch("lena.bmp");
    touch(".hidden.tmp");
    touch("readonly.tmp");
    ::chmod((tmp.path() / "readonly.tmp").c_str(), 0444);
    fs::create_directory(tmp.path() / "sub.tmp");
    fs::create_symlink(tmp.path() / "lena.tmp", tmp.path() / "link.tmp");
    auto found = platform::CheckpointCandidates(tmp.path().string());
    // Sorted here because the test does not rely on the order in which the folder is read.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{(tmp.path() / "lena.bmp").string(), (tmp.path() / "lena.tmp").string()}));
}

// A fresh account: no ~/.cache yet, or a cache folder named deeper than
// what exists. The folders on the way are made, closed to others.
TEST(CheckpointFolder, PrivateFoldersAreMadeWithTheFoldersOnTheWay) {
    fixtures::TempFolder tmp;
    // Made by the test with the usual mode, so it is left out of the list of folders that must be
    // 0700.
    const std::string home = tmp / "home";
    fs::create_directory(home);
    const std::string own = home + "/.cache/tessaran-" + std::to_string(::geteuid());
    std::string reason;
    EXPECT_TRUE(platform::MakePrivateFolder(own, &reason)) << reason;
    // Nothing below the temporary folder exists on this path yet, so every level has to be made on
    // the way.
    const auto deep = platform::CheckpointFolderUnder(tmp / "cache/a/b", &reason);
    ASSERT_TRUE(deep) << reason;
    EXPECT_EQ(*deep, tmp / "cache/a/b/Tessaran");
    // The folders in between are checked as well as the last ones: a parent open to others would
    // let them rename or replace what lies inside.
    for (const std::string& folder : {home + "/.cache", own, tmp / "cache", tmp / "cache/a/b", *deep})
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
    // A file on the way is no folder: refused with a reason, not made.
    std::ofstream(tmp.path() / "plain") << "x";
    // plain is a regular file, so no folder can be made below it.
    EXPECT_FALSE(platform::MakePrivateFolder(tmp / "plain/sub/tessaran", &reason));
    EXPECT_FALSE(reason.empty());
}
