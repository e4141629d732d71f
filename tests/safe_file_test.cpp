#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

// A file that stores nothing and fails once more than limit bytes were asked
// of it, as a full disk does.
class FailingFile final : public platform::File {
public:
    FailingFile(std::string path, std::size_t limit) : path_(std::move(path)), limit_(limit) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void*, std::size_t n) override {
        written_ += n;
        if (written_ > limit_) throw platform::FileError(path_, "write: No space left on device");
    }
    void Seek(std::uint64_t p) override { written_ = p; }
    std::uint64_t Position() const override { return written_; }
    std::uint64_t Length() const override { return written_; }

private:
    std::string path_;
    std::size_t limit_;
    std::uint64_t written_ = 0;
};

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("tessaran-safe-" + std::to_string(::getpid()));
    TempFolder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

auto WriteText(const std::string& text) {
    return [text](platform::File& f) { f.Write(text.data(), text.size()); };
}

}  // namespace

TEST(SafeFile, ReplacesTheOldFileOnlyWhenTheNewOneIsWhole) {
    TempFolder tmp;
    const auto target = (tmp.path / "job.tsi").string();
    platform::WriteFileSafely(target, WriteText("first good file"));
    EXPECT_EQ(Slurp(target), "first good file");

    platform::SetTemporaryFileFactoryForTesting(
        [](const std::string& p) { return std::make_unique<FailingFile>(p, 4); });
    EXPECT_THROW(platform::WriteFileSafely(target, WriteText("second file, too long")), platform::FileError);
    platform::SetTemporaryFileFactoryForTesting(nullptr);
    EXPECT_EQ(Slurp(target), "first good file");

    // A writer that fails half-way leaves nothing behind but the old file.
    EXPECT_THROW(platform::WriteFileSafely(target,
                                           [](platform::File& f) {
                                               f.Write("xx", 2);
                                               throw platform::FileError("x", "broken");
                                           }),
                 platform::FileError);
    EXPECT_EQ(Slurp(target), "first good file");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 1);
}

TEST(SafeFile, VanishedFolderReportsThePath) {
    TempFolder tmp;
    const auto target = (tmp.path / "gone" / "job.tsi").string();
    try {
        platform::WriteFileSafely(target, WriteText("x"));
        FAIL();
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.path(), target);
    }
}

TEST(SafeFile, PairKeepsBothOldFilesWhenTheSecondFails) {
    TempFolder tmp;
    const auto job = (tmp.path / "lena.tmp").string(), picture = (tmp.path / "lena.bmp").string();
    platform::WriteFilePairSafely(job, WriteText("job 1"), picture, WriteText("picture 1"));
    int calls = 0;
    platform::SetTemporaryFileFactoryForTesting([&](const std::string& p) -> std::unique_ptr<platform::File> {
        if (calls++ == 0) return std::make_unique<platform::DiskFile>(p, platform::DiskFile::Mode::Create);
        return std::make_unique<FailingFile>(p, 0);
    });
    EXPECT_THROW(platform::WriteFilePairSafely(job, WriteText("job 2"), picture, WriteText("picture 2")),
                 platform::FileError);
    platform::SetTemporaryFileFactoryForTesting(nullptr);
    EXPECT_EQ(Slurp(job), "job 1");
    EXPECT_EQ(Slurp(picture), "picture 1");
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path), fs::directory_iterator()), 2);
}

TEST(CheckpointFolder, PrivateFolderRefusingLinksAndOpenModes) {
    TempFolder tmp;
    std::string reason;
    const auto folder = platform::CheckpointFolderUnder(tmp.path.string(), &reason);
    ASSERT_TRUE(folder) << reason;
    EXPECT_EQ(*folder, (tmp.path / "Tessaran").string());
    struct stat st {};
    ASSERT_EQ(::stat(folder->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder opened to others is closed again.
    ::chmod(folder->c_str(), 0777);
    ASSERT_TRUE(platform::CheckpointFolderUnder(tmp.path.string()));
    ::stat(folder->c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Someone's link in its place is refused.
    const auto other = tmp.path / "elsewhere";
    fs::create_directories(other / "real");
    fs::create_directory_symlink(other / "real", other / "Tessaran");
    EXPECT_FALSE(platform::CheckpointFolderUnder(other.string(), &reason));
    EXPECT_NE(reason.find("symbolic link"), std::string::npos);
}

TEST(CheckpointFolder, CandidatesAreWritableVisibleRegularFiles) {
    TempFolder tmp;
    auto touch = [&](const char* name) { std::ofstream(tmp.path / name) << "x"; };
    touch("lena.tmp");
    touch("lena.bmp");
    touch(".hidden.tmp");
    touch("readonly.tmp");
    ::chmod((tmp.path / "readonly.tmp").c_str(), 0444);
    fs::create_directory(tmp.path / "sub.tmp");
    fs::create_symlink(tmp.path / "lena.tmp", tmp.path / "link.tmp");
    auto found = platform::CheckpointCandidates(tmp.path.string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{(tmp.path / "lena.bmp").string(), (tmp.path / "lena.tmp").string()}));
}
