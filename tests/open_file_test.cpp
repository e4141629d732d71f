#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "files/LittleEndian.h"
#include "files/OpenFile.h"
#include "platform/File.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("tessaran-open-" + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> BmpOf(int width, int height) {
    auto picture = fixtures::NaturalPicture(width, height);
    return fixtures::BmpBytes(picture);
}

std::vector<std::uint8_t> CompressedBytes(int width, int height) {
    CompressedImage set;
    set.width = static_cast<std::uint16_t>(width);
    set.height = static_cast<std::uint16_t>(height);
    set.AllocateArrays();
    set.arrays->domainX[1] = 17;
    set.meanSquaredError = 42;
    platform::MemoryFile file;
    WriteCompressed(set, file);
    return file.bytes();
}

std::vector<std::uint8_t> CheckpointBytes(int width, int height) {
    ResumeState state;
    state.width = static_cast<std::uint16_t>(width);
    state.height = static_cast<std::uint16_t>(height);
    state.arrays = std::make_shared<TransformArrays>(state.blockCount());
    state.bestError.assign(state.blockCount(), 99);
    state.resumeRow = 12;
    state.method = Method::Fast;
    platform::MemoryFile file;
    WriteCheckpoint(state, file);
    return file.bytes();
}

std::vector<std::uint8_t> TiffBytes(const RasterImage& picture) {
    // One strip straight after a directory of six entries.
    std::vector<std::uint8_t> out{'I', 'I', 42, 0, 8, 0, 0, 0};
    const std::uint32_t strip = 8 + 2 + 6 * 12 + 4;
    auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        PutU16(out, tag);
        PutU16(out, type);
        PutU32(out, 1);
        PutU32(out, value);
    };
    PutU16(out, 6);
    entry(256, 3, picture.width);
    entry(257, 3, picture.height);
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(273, 4, strip);
    entry(279, 4, static_cast<std::uint32_t>(picture.pixels.size()));
    PutU32(out, 0);
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
    return out;
}

}  // namespace

TEST(OpenFile, TheContentDecidesWhateverTheName) {
    TempFolder folder;
    auto picture = fixtures::NaturalPicture(256, 256);
    Save(folder / "job.bmp", fixtures::BmpBytes(picture));  // the picture beside job.tmp
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        OpenKind kind;
    } cases[] = {
        {"lena.bmp", fixtures::BmpBytes(picture), OpenKind::Picture},
        {"lena.tsi", fixtures::BmpBytes(picture), OpenKind::Picture},
        {"lena.tif", TiffBytes(picture), OpenKind::Picture},
        {"tiff.bmp", TiffBytes(picture), OpenKind::Picture},
        {"set.tsi", CompressedBytes(256, 300), OpenKind::Compressed},
        {"set.bmp", CompressedBytes(256, 300), OpenKind::Compressed},
        {"job.tmp", CheckpointBytes(256, 256), OpenKind::Checkpoint},
        {"job.tsi", CheckpointBytes(256, 256), OpenKind::Checkpoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        Save(path, c.bytes);
        fixtures::MessageRecorder messages;
        const OpenResult result = OpenFile(path);
        EXPECT_EQ(result.kind, c.kind);
        ASSERT_TRUE(result.document);
        EXPECT_EQ(result.document->path, path);
        EXPECT_EQ(result.document->title, c.name);
        EXPECT_TRUE(messages.texts().empty());
        const CFRCDoc& doc = *result.document;
        switch (c.kind) {
        case OpenKind::Picture:
            EXPECT_EQ(doc.rasterImage.pixels, picture.pixels);
            EXPECT_FALSE(doc.compressedImage.ownsArrays());
            break;
        case OpenKind::Compressed:
            EXPECT_EQ(doc.compressedImage.height, 300);
            EXPECT_EQ(doc.compressedImage.arrays->domainX[1], 17);
            EXPECT_TRUE(doc.rasterImage.pixels.empty());
            break;
        case OpenKind::Checkpoint:
            EXPECT_EQ(doc.resumeState.resumeRow, 12);
            EXPECT_EQ(doc.resumeState.method, Method::Fast);
            EXPECT_EQ(doc.rasterImage.pixels, picture.pixels);
            break;
        case OpenKind::None: break;
        }
    }
}

TEST(OpenFile, UnknownKindsEndWithServiceUnknown) {
    TempFolder folder;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> messages;
    } cases[] = {
        {"notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}, {"Service unknown for notes.txt"}},
        {"empty.bmp", {}, {"Service unknown for empty.bmp"}},
        {"%s%n.tsi", {'x'}, {"Service unknown for %s%n.tsi"}},
        // A picture its reader refuses goes on to the other readers.
        {"small.bmp", BmpOf(255, 300), {"Service unknown for small.bmp"}},
        {"cut.bmp", {'B', 'M', 1, 2, 3}, {"Read error", "Service unknown for cut.bmp"}},
        {"bad.tif", {'I', 'I', 0, 42, 0, 0, 0, 0}, {"Invalid TIFF file", "Service unknown for bad.tif"}},
        {"small.tsi", CompressedBytes(255, 256), {"Service unknown for small.tsi"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Save(folder / c.name, c.bytes);
        fixtures::MessageRecorder messages;
        const OpenResult result = OpenFile(folder / c.name);
        EXPECT_EQ(result.kind, OpenKind::None);
        EXPECT_FALSE(result.document);
        EXPECT_EQ(messages.texts(), c.messages);
        ASSERT_FALSE(messages.messages().empty());
        EXPECT_EQ(messages.messages().back().second, platform::MessageIcon::Stop);
    }
}

TEST(OpenFile, CheckpointWithoutItsPictureIsDroppedSilently) {
    TempFolder folder;
    Save(folder / "other.bmp", BmpOf(256, 300));
    Save(folder / "text.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    Save(folder / "missing.tmp", CheckpointBytes(256, 256));
    Save(folder / "other.tmp", CheckpointBytes(256, 256));
    Save(folder / "text.tmp", CheckpointBytes(256, 256));
    Save(folder / "small.tmp", CheckpointBytes(16, 16));
    Save(folder / "small.bmp", BmpOf(16, 16));
    fs::create_directories(folder / "folder.bmp");
    Save(folder / "folder.tmp", CheckpointBytes(256, 256));
    for (const char* name : {"missing.tmp", "other.tmp", "text.tmp", "small.tmp", "folder.tmp"}) {
        SCOPED_TRACE(name);
        fixtures::MessageRecorder messages;
        const OpenResult result = OpenFile(folder / name);
        EXPECT_EQ(result.kind, OpenKind::None);
        EXPECT_FALSE(result.document);
        EXPECT_TRUE(messages.texts().empty());
    }
}

TEST(OpenFile, CheckpointPictureIsCutAtTheFirstDotOfTheName) {
    TempFolder folder;
    auto picture = fixtures::NaturalPicture(256, 256, 5);
    Save(folder / "v1.2/my.bmp", fixtures::BmpBytes(picture));
    // A picture of another size under the longer name must not be taken.
    Save(folder / "v1.2/my.photo.bmp", BmpOf(300, 300));
    Save(folder / "v1.2/my.photo.tmp", CheckpointBytes(256, 256));
    const OpenResult result = OpenFile(folder / "v1.2/my.photo.tmp");
    ASSERT_EQ(result.kind, OpenKind::Checkpoint);
    EXPECT_EQ(result.document->title, "my.photo.tmp");
    EXPECT_EQ(result.document->rasterImage.pixels, picture.pixels);
}

TEST(OpenFile, PathHelpers) {
    const std::pair<const char*, const char*> pictures[] = {
        {"/tmp/Tessaran/lena.tmp", "/tmp/Tessaran/lena.bmp"},
        {"/a/b.c/my.photo.tmp", "/a/b.c/my.bmp"},
        {"/a/b.c/noext", "/a/b.c/noext.bmp"},
        {"job.tmp", "job.bmp"},
        {"job", "job.bmp"},
        {"/x/.tmp", "/x/.bmp"},
    };
    for (auto [checkpoint, picture] : pictures) EXPECT_EQ(CheckpointPicturePath(checkpoint), picture);
    EXPECT_EQ(FileNameOf("/a/b.c/lena.bmp"), "lena.bmp");
    EXPECT_EQ(FileNameOf("lena.bmp"), "lena.bmp");
    EXPECT_EQ(FileNameOf("dir/"), "");
}

TEST(OpenFile, AFileThatCannotBeOpenedIsAFileError) {
    TempFolder folder;
    fs::create_directories(folder / "a-folder");
    for (const std::string& path : {folder / "absent.bmp", folder / "a-folder"}) {
        fixtures::MessageRecorder messages;
        try {
            OpenFile(path);
            ADD_FAILURE() << path << " opened";
        } catch (const platform::FileError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_FALSE(e.reason().empty());
        }
        EXPECT_TRUE(messages.texts().empty());
    }
}
