#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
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

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

auto WriteText(const std::string& text) {
    return [text](platform::File& f) { f.Write(text.data(), text.size()); };
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
}

// Records the flags of every open.
struct FlagRecorder : platform::WriteCalls {
    std::vector<int> flags;
    int Open(const std::string& path, int f, mode_t mode) override {
        flags.push_back(f);
        return platform::WriteCalls::Open(path, f, mode);
    }
};

}  // namespace

TEST(SafeFile, AFailureAtAnyCallLeavesTheOldFileAndNoTemporary) {
    fixtures::TempFolder tmp;
    const auto target = (tmp.path() / "job.tsi").string();
    platform::WriteFileSafely(target, WriteText("first good file"));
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
            platform::WriteFileSafely(target, WriteText("first good file"));
        } catch (const platform::FileError& e) {
            EXPECT_EQ(e.path(), target);
            EXPECT_EQ(Slurp(target), "first good file") << "call " << at;
        }
        EXPECT_EQ(tmp.Names(), std::vector<std::string>{"job.tsi"}) << "call " << at;
    }
    // A writer that fails half-way leaves nothing behind but the old file.
    EXPECT_THROW(platform::WriteFileSafely(target,
                                           [](platform::File& f) {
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
        FAIL();
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.path(), target);
    }
}

TEST(SafeFile, PairFailureLeavesNoTemporaryAndRenamesTheFirstLast) {
    fixtures::TempFolder tmp;
    const auto job = (tmp.path() / "lena.tmp").string(), picture = (tmp.path() / "lena.bmp").string();
    platform::WriteFilePairSafely(job, WriteText("job 1"), picture, WriteText("picture 1"));
    FaultyWriteCalls counting;
    platform::WriteFilePairSafely(job, WriteText("job 2"), picture, WriteText("picture 2"), counting);
    for (int at = 0; at < counting.count(); ++at) {
        platform::WriteFilePairSafely(job, WriteText("job 1"), picture, WriteText("picture 1"));
        FaultyWriteCalls failing(FaultyWriteCalls::Fault::Fail, at);
        try {
            platform::WriteFilePairSafely(job, WriteText("job 2"), picture, WriteText("picture 2"), failing);
        } catch (const platform::FileError&) {}
        // The picture goes in place first, the job last: a job on disk has
        // the picture it was written with, or the old one.
        const std::string j = Slurp(job), p = Slurp(picture);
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
    EXPECT_EQ(recorder.flags[0] & (O_CREAT | O_EXCL | O_NOFOLLOW), O_CREAT | O_EXCL | O_NOFOLLOW);
    EXPECT_EQ(recorder.flags[0] & O_TRUNC, 0);
}

TEST(SafeFile, ReplacesOnlyRegularFilesAndNeverWritesThroughALink) {
    fixtures::TempFolder tmp;
    const fs::path precious = tmp.path() / "precious.txt";
    std::ofstream(precious) << "the user's own text";
    fs::create_symlink(precious, tmp.path() / "link.tsi");
    fs::create_directory(tmp.path() / "folder.tsi");
    ASSERT_EQ(::mkfifo((tmp.path() / "fifo.tsi").c_str(), 0600), 0);
    for (const char* name : {"link.tsi", "folder.tsi", "fifo.tsi"}) {
        EXPECT_THROW(platform::WriteFileSafely((tmp.path() / name).string(), WriteText("FRC")), platform::FileError)
            << name;
    }
    EXPECT_EQ(Slurp(precious), "the user's own text");
    EXPECT_TRUE(fs::is_symlink(tmp.path() / "link.tsi"));
    EXPECT_TRUE(fs::is_directory(tmp.path() / "folder.tsi"));
    EXPECT_TRUE(fs::is_fifo(tmp.path() / "fifo.tsi"));
    EXPECT_EQ(tmp.Names(), (std::vector<std::string>{"fifo.tsi", "folder.tsi", "link.tsi", "precious.txt"}));
}

TEST(SafeFile, ReplacedFileKeepsItsPermissionBits) {
    fixtures::TempFolder tmp;
    const fs::path target = tmp.path() / "private.tsi";
    const mode_t oldMask = ::umask(022);
    for (mode_t mode : {0600, 0640, 0664, 0444}) {
        platform::WriteFileSafely(target.string(), WriteText("old"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        platform::WriteFileSafely(target.string(), WriteText("new"));
        EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
        EXPECT_EQ(Slurp(target), "new");
        ::chmod(target.c_str(), 0600);
    }
    fs::remove(target);
    platform::WriteFileSafely(target.string(), WriteText("fresh"));
    EXPECT_EQ(ModeOf(target), 0644u);
    ::umask(oldMask);
}

TEST(SafeFile, StaleTemporariesOfOursAreRemovedAtTheNextWrite) {
    fixtures::TempFolder tmp;
    const auto age = [&](const char* name, int hours) {
        std::ofstream(tmp.path() / name) << "x";
        const auto when = fs::file_time_type::clock::now() - std::chrono::hours(hours);
        fs::last_write_time(tmp.path() / name, when);
    };
    age(".a.tsi.part-0123456789abcdef", 25);                        // ours, stale
    age(".b.bmp.part-4242-7", 48);                                  // ours, the PID-N form, stale
    age(".c.tsi.part-fedcba9876543210", 1);                         // ours, perhaps still being written
    age(".d.part-notours", 48);                                     // not our pattern
    age("e.tsi.part-0123456789abcdef", 48);                         // not hidden: not ours
    fs::create_directory(tmp.path() / ".f.part-0123456789abcdef");  // not a file
    platform::WriteFileSafely((tmp.path() / "out.tsi").string(), WriteText("x"));
    EXPECT_EQ(tmp.Names(),
              (std::vector<std::string>{".c.tsi.part-fedcba9876543210", ".d.part-notours", ".f.part-0123456789abcdef",
                                        "e.tsi.part-0123456789abcdef", "out.tsi"}));
}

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
    ASSERT_TRUE(platform::CheckpointFolderUnder(tmp.path().string()));
    ::stat(folder->c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone's link in its place is refused.
    const auto other = tmp.path() / "elsewhere";
    fs::create_directories(other / "real");
    fs::create_directory_symlink(other / "real", other / "Tessaran");
    EXPECT_FALSE(platform::CheckpointFolderUnder(other.string(), &reason));
    EXPECT_NE(reason.find("symbolic link"), std::string::npos);
}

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
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found,
              (std::vector<std::string>{(tmp.path() / "lena.bmp").string(), (tmp.path() / "lena.tmp").string()}));
}
