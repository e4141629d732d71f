/*
 * Writes files into a temporary folder and checks what opening them yields: the kind found, the
 * parts of the document that are filled, and the messages shown. The kind comes from the content,
 * so many cases pair a name with bytes of another format. A file that yields no document can end
 * in three ways: with a message, silently when a checkpoint lacks its picture, or with a thrown
 * FileError when it cannot be opened. A MessageRecorder is in place around most openings to tell
 * these apart. ReadFileContent is held against the same damaged files, since it must find the same
 * damage without showing anything.
 */
#include <gtest/gtest.h>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/QuadtreeFile.h"
#include "job/QuadtreeEncodingJob.h"

#include <filesystem>

#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "files/LittleEndian.h"
#include "job/OpenFile.h"
#include "platform/File.h"
#include "support/FixtureFiles.h"
#include "support/Fixtures.h"
#include "support/TempFolder.h"
#include "support/TiffBuilder.h"

namespace {

namespace fs = std::filesystem;

using fixtures::TempFolder;

using fixtures::CheckpointBytes;
using fixtures::CompressedFileBytes;
using fixtures::PictureBmp;
using fixtures::SaveBytes;

// A quadtree file of a 96 x 64 picture.
std::vector<std::uint8_t> QuadtreeBytes() {
    const RasterImage picture = fixtures::NaturalPicture(96, 64, 5);
    quadtree::Request request;
    // The request only points at the pixels, so picture has to live until the tiles have been
    // assembled.
    request.picture = picture.pixels.data();
    request.width = 96;
    request.height = 64;
    quadtree::Control control;
    quadtree::Tiles tiles;
    quadtree::EncodeFast(control, request, tiles);
    return QuadtreeFileBytes(quadtree::Assemble(request, tiles));
}

// Searches the picture from the start with the default choice. Tests compare its tiles with those
// read from a checkpoint, which works because the same picture and choice give the same tiles.
quadtree::Tiles QuadtreeJobTiles(const RasterImage& picture) {
    QuadtreeJob job = FreshQuadtreeJob(picture, QuadtreeChoice{});
    quadtree::Control control;
    quadtree::EncodeFast(control, job.Request(), job.tiles);
    return job.tiles;
}

// A quadtree job of picture stopped after its first tile row.
std::vector<std::uint8_t> QuadtreeJobBytes(const RasterImage& picture) {
    QuadtreeJob job = FreshQuadtreeJob(picture, QuadtreeChoice{});
    job.tiles = QuadtreeJobTiles(picture);
    // The tiles are all searched, but the row says that only the first row of them counts as done.
    job.resumeRow = 1;
    return QuadtreeCheckpointBytes(job);
}

std::vector<std::uint8_t> TiffBytes(const RasterImage& picture) {
    return fixtures::GreyTiff(picture, picture.height).Finish();
}

}  // namespace

TEST(OpenFile, TheContentDecidesWhateverTheName) {
    TempFolder folder;
    auto picture = fixtures::NaturalPicture(256, 256);
    // Saved before the loop because both job.tmp and job.tsi look for it: the name is cut at its
    // dot and .bmp is added, whatever the extension was.
    SaveBytes(folder / "job.bmp", fixtures::BmpBytes(picture));  // the picture beside job.tmp
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        OpenKind kind;
    } cases[] = {
        {"lena.bmp", fixtures::BmpBytes(picture), OpenKind::Picture},
        {"lena.tsi", fixtures::BmpBytes(picture), OpenKind::Picture},
        {"lena.tif", TiffBytes(picture), OpenKind::Picture},
        {"tiff.bmp", TiffBytes(picture), OpenKind::Picture},
        {"set.tsi", CompressedFileBytes(256, 300), OpenKind::Compressed},
        {"set.bmp", CompressedFileBytes(256, 300), OpenKind::Compressed},
        {"job.tmp", CheckpointBytes(256, 256), OpenKind::Checkpoint},
        {"job.tsi", CheckpointBytes(256, 256), OpenKind::Checkpoint},
        {"set.tsq", QuadtreeBytes(), OpenKind::Quadtree},
        {"tsq.tsi", QuadtreeBytes(), OpenKind::Quadtree},
        {"tree.tmp", QuadtreeJobBytes(picture), OpenKind::QuadtreeCheckpoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        SaveBytes(path, c.bytes);
        // Installed after the file is saved and renewed for each case, so that it holds only what
        // this opening shows.
        fixtures::MessageRecorder messages;
        const OpenResult result = OpenFile(path);
        EXPECT_EQ(result.kind, c.kind);
        // Stops the test here on a null document, which the lines below would dereference.
        ASSERT_TRUE(result.document);
        EXPECT_EQ(result.document->path, path);
        // The title is the bare file name, while the path keeps the folder.
        EXPECT_EQ(result.document->title, c.name);
        EXPECT_TRUE(messages.texts().empty());
        const Document& doc = *result.document;
        switch (c.kind) {
        case OpenKind::Picture:
            EXPECT_EQ(doc.rasterImage.pixels, picture.pixels);
            // Opening a picture starts no job, so no arrays are allocated for it yet.
            EXPECT_FALSE(doc.compressedImage.ownsArrays());
            break;
        case OpenKind::Compressed:
            EXPECT_EQ(doc.compressedImage.height, 300);
            EXPECT_EQ(doc.compressedImage.arrays->domainX[1], 17);
            // A compressed file holds no pixels, and opening it does not decode it.
            EXPECT_TRUE(doc.rasterImage.pixels.empty());
            break;
        case OpenKind::Checkpoint:
            EXPECT_EQ(doc.resumeState.resumeRow, 64);  // a quarter of the way down
            EXPECT_EQ(doc.resumeState.method, Method::Fast);
            // These pixels come from job.bmp, since this kind of checkpoint does not contain its
            // picture.
            EXPECT_EQ(doc.rasterImage.pixels, picture.pixels);
            break;
        case OpenKind::Quadtree:
            EXPECT_EQ(doc.quadtreeImage.width, 96);
            EXPECT_GE(doc.quadtreeImage.leaves.size(), 6u);
            EXPECT_TRUE(doc.rasterImage.pixels.empty());
            break;
        case OpenKind::QuadtreeCheckpoint:
            // Its picture is inside: nothing beside it is needed.
            ASSERT_TRUE(doc.quadtreeJob);
            EXPECT_EQ(doc.quadtreeJob->resumeRow, 1);
            // Tile 0 lies in the one row that counts as finished, so it must match a fresh search
            // of the same picture.
            EXPECT_EQ(doc.quadtreeJob->tiles[0], QuadtreeJobTiles(picture)[0]);
            EXPECT_EQ(doc.rasterImage.pixels, picture.pixels);
            EXPECT_EQ(doc.rasterImage.width, 256);
            break;
        // No case in the table has this kind; the label keeps the switch complete over the kinds.
        case OpenKind::None: break;
        }
    }
}

TEST(OpenFile, UnknownKindsEndWithServiceUnknown) {
    TempFolder folder;
    struct Case {
        // One name holds printf directives: it must appear in the message as it is and never be
        // used as a format string.
        std::string name;
        std::vector<std::uint8_t> bytes;
        // The whole list in order. A reader that recognises the file but fails may add its own
        // message first, as cut.bmp shows with its read error before the final line.
        std::vector<std::string> messages;
    } cases[] = {
        {"notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}, {"Service unknown for notes.txt"}},
        {"empty.bmp", {}, {"Service unknown for empty.bmp"}},
        {"%s%n.tsi", {'x'}, {"Service unknown for %s%n.tsi"}},
        // A picture its reader refuses goes on to the other readers.
        {"small.bmp", PictureBmp(255, 300), {"Service unknown for small.bmp"}},
        {"cut.bmp", {'B', 'M', 1, 2, 3}, {"Read error", "Service unknown for cut.bmp"}},
        {"bad.tif", {'I', 'I', 0, 42, 0, 0, 0, 0}, {"Invalid TIFF file", "Service unknown for bad.tif"}},
        // A compressed file too small to read is damaged, not unknown: see
        // DamagedFilesOfOursSayWhatIsWrong.
        // A quadtree file is ours by its signature: a damaged one is named so.
        {"cut.tsq",
         [] {
             auto b = QuadtreeBytes();
             // One missing byte is enough: the length no longer agrees with the header, while the
             // signature still says whose file it is.
             b.pop_back();
             return b;
         }(),
         {"cut.tsq: a damaged quadtree file: it is shorter than its header says"}},
        // So is a quadtree job's checkpoint: it has no picture beside it to lose.
        {"cut.tmp",
         [] {
             auto b = QuadtreeJobBytes(fixtures::NaturalPicture(96, 64));
             // The same cut for a job's checkpoint. It is reported and not dropped silently,
             // unlike a checkpoint that depends on a picture beside it.
             b.pop_back();
             return b;
         }(),
         {"cut.tmp: a damaged quadtree checkpoint: it is shorter than its header says"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveBytes(folder / c.name, c.bytes);
        fixtures::MessageRecorder messages;
        const OpenResult result = OpenFile(folder / c.name);
        EXPECT_EQ(result.kind, OpenKind::None);
        EXPECT_FALSE(result.document);
        EXPECT_EQ(messages.texts(), c.messages);
        // Guards the call of back() below, which is undefined on an empty list.
        ASSERT_FALSE(messages.messages().empty());
        EXPECT_EQ(messages.messages().back().second, platform::MessageIcon::Stop);
    }
}

TEST(OpenFile, CheckpointWithoutItsPictureIsDroppedSilently) {
    TempFolder folder;
    // A readable picture, but 300 high where the checkpoint says 256.
    SaveBytes(folder / "other.bmp", PictureBmp(256, 300));
    // The right name with content that no picture reader accepts; its failure must not reach the
    // user either.
    SaveBytes(folder / "text.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});
    // No missing.bmp is ever saved, so this is the plain case of an absent picture.
    SaveBytes(folder / "missing.tmp", CheckpointBytes(256, 256));
    SaveBytes(folder / "other.tmp", CheckpointBytes(256, 256));
    SaveBytes(folder / "text.tmp", CheckpointBytes(256, 256));
    SaveBytes(folder / "small.tmp", CheckpointBytes(16, 16));
    // The sizes agree here, but 16 x 16 is below the least size of 256, so the picture itself is
    // refused.
    SaveBytes(folder / "small.bmp", PictureBmp(16, 16));
    // A folder under the picture's name must count as no picture; the FileError it causes when
    // opened directly must not escape from here.
    fs::create_directories(folder / "folder.bmp");
    SaveBytes(folder / "folder.tmp", CheckpointBytes(256, 256));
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
    // The folder's name has a dot as well. Only the file name may be cut: v1.2/my.photo.tmp leads
    // to v1.2/my.bmp and not to v1.bmp.
    SaveBytes(folder / "v1.2/my.bmp", fixtures::BmpBytes(picture));
    // A picture of another size under the longer name must not be taken.
    SaveBytes(folder / "v1.2/my.photo.bmp", PictureBmp(300, 300));
    SaveBytes(folder / "v1.2/my.photo.tmp", CheckpointBytes(256, 256));
    const OpenResult result = OpenFile(folder / "v1.2/my.photo.tmp");
    ASSERT_EQ(result.kind, OpenKind::Checkpoint);
    // Only the search for the picture uses the shortened name; the title keeps the full one.
    EXPECT_EQ(result.document->title, "my.photo.tmp");
    EXPECT_EQ(result.document->rasterImage.pixels, picture.pixels);
}

TEST(OpenFile, PathHelpers) {
    // Covers the edges of the cut: dots in folder names are passed over, a name without a dot just
    // gains .bmp, and a name that starts with its dot leaves nothing before it, so /x/.tmp gives
    // /x/.bmp.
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
    // Nothing follows the last slash, so the name is empty and not the folder's.
    EXPECT_EQ(FileNameOf("dir/"), "");
}

TEST(OpenFile, AFileThatCannotBeOpenedIsAFileError) {
    TempFolder folder;
    fs::create_directories(folder / "a-folder");
    // One path does not exist and the other exists but is not a regular file; callers get the same
    // exception for both.
    for (const std::string& path : {folder / "absent.bmp", folder / "a-folder"}) {
        fixtures::MessageRecorder messages;
        try {
            OpenFile(path);
            // Records the failure without leaving the test, so the second path is still tried.
            ADD_FAILURE() << path << " opened";
        } catch (const platform::FileError& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_FALSE(e.reason().empty());
        }
        // The exception is the only report. A message here as well would tell the user twice once
        // the caller shows the error.
        EXPECT_TRUE(messages.texts().empty());
    }
}

// A file that carries the signature of one of the system's own formats and
// does not read is called damaged, with where it breaks; one without it is
// still of no known kind.
TEST(OpenFile, DamagedFilesOfOursSayWhatIsWrong) {
    TempFolder folder;
    const std::vector<std::uint8_t> set = CompressedFileBytes(512, 512);
    const std::vector<std::uint8_t> job = CheckpointBytes(256, 256);
    // Takes the bytes by value, so each case cuts its own copy and the whole file stays intact for
    // the next.
    auto cut = [](std::vector<std::uint8_t> bytes, std::size_t length) {
        bytes.resize(length);
        return bytes;
    };
    // Used on byte 8, which packs both bit counts: the low half plus 5 is the contrast, the high
    // half plus 7 the brightness. So 0x25 reads as 10 and 9, and 0x04 as 9 and 7. It is also used
    // on byte 3, the last of the signature.
    auto with = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // The full lengths are taken from the fixtures and not written out, so the expected messages
    // follow the format if its size changes.
    const std::string setLength = std::to_string(set.size());
    const std::string jobLength = std::to_string(job.size());
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        // The full text the user sees. For a cut inside the header it names the header's length,
        // since the picture's size cannot be relied on yet; after that it names the length the
        // picture needs.
        std::string message;
    } cases[] = {
        {"trunc.tsi", cut(set, 4100),
         "trunc.tsi is damaged: it is a Tessaran image (.tsi) truncated at byte 4100; its 512 x 512 picture needs " +
             setLength + " bytes."},
        {"trailer.tsi", cut(set, set.size() - 1),
         "trailer.tsi is damaged: it is a Tessaran image (.tsi) truncated at byte " + std::to_string(set.size() - 1) +
             "; its 512 x 512 picture needs " + setLength + " bytes."},
        {"head.tsi", cut(set, 10),
         "head.tsi is damaged: it is a Tessaran image (.tsi) truncated at byte 10; its header needs 16 bytes."},
        {"sign.tsi", cut(set, 4),
         "sign.tsi is damaged: it is a Tessaran image (.tsi) truncated at byte 4; its header needs 16 bytes."},
        {"bits.tsi", with(set, 8, 0x25),
         "bits.tsi is damaged: it is a Tessaran image (.tsi) whose bit counts (byte 8, 0x25) are out of range: 10 "
         "contrast and 9 brightness bits, where the format allows 5 to 8 and 7 to 8."},
        {"small.tsi", CompressedFileBytes(255, 256),
         "small.tsi is damaged: it is a Tessaran image (.tsi) whose width (byte 4) is 255, out of range: the least "
         "is 256."},
        {"low.tsi", CompressedFileBytes(256, 8),
         "low.tsi is damaged: it is a Tessaran image (.tsi) whose height (byte 6) is 8, out of range: the least is "
         "256."},
        {"job.tmp", cut(job, 5000),
         "job.tmp is damaged: it is a Tessaran checkpoint (job file) truncated at byte 5000; the job of a 256 x 256 "
         "picture needs " +
             jobLength + " bytes."},
        {"short.tmp",
         {'T', 'M', 'P', 0, 1, 2},
         "short.tmp is damaged: it is a Tessaran checkpoint (job file) truncated at byte 6; its header needs 20 "
         "bytes."},
        {"bits.tmp", with(job, 8, 0x04),
         "bits.tmp is damaged: it is a Tessaran checkpoint (job file) whose bit counts (byte 8, 0x04) are out of "
         "range: 9 contrast and 7 brightness bits, where the format allows 5 to 8 and 7 to 8."},
        // Not ours: the fourth byte of the signature is not 0.
        {"frc.tsi", with(cut(set, 100), 3, 'X'), "Service unknown for frc.tsi"},
        {"tmp.tmp", {'T', 'M', 'P', '!', 1, 2}, "Service unknown for tmp.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SaveBytes(folder / c.name, c.bytes);
        {
            // The inner scope removes this recorder before the second one is set up, so the two
            // calls are judged apart.
            fixtures::MessageRecorder messages;
            const OpenResult result = OpenFile(folder / c.name);
            EXPECT_EQ(result.kind, OpenKind::None);
            EXPECT_FALSE(result.document);
            // Exactly one message: a file named as damaged must not be called unknown as well.
            EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
            ASSERT_FALSE(messages.messages().empty());
            EXPECT_EQ(messages.messages().back().second, platform::MessageIcon::Stop);
        }
        // Describing a file says the same, without a message.
        fixtures::MessageRecorder messages;
        const FileContent content = ReadFileContent(folder / c.name);
        EXPECT_EQ(content.kind, OpenKind::None);
        // rfind from position 0 tests for a prefix. The damage text must be empty exactly when the
        // expected message is the unknown one, so both functions agree on which files are ours.
        EXPECT_EQ(content.damage.empty(), c.message.rfind("Service unknown", 0) == 0);
        EXPECT_TRUE(messages.texts().empty());
    }
}

// Every length of a compressed file and a checkpoint short of the whole is
// damaged at exactly that byte.
TEST(OpenFile, EveryTruncationOfOurFilesNamesItsByte) {
    TempFolder folder;
    for (const std::vector<std::uint8_t>& whole : {CompressedFileBytes(256, 256), CheckpointBytes(256, 256)}) {
        // Starts at 4 because a shorter file does not hold the whole signature and cannot be
        // recognised. The step of 97 gives lengths 4, 101, 198 and so on, which fall at varied
        // places in the header and the data.
        for (std::size_t length = 4; length < whole.size(); length += 97) {
            SCOPED_TRACE(length);
            // The name has no extension and is used again for each length, so only the content can
            // tell what the file is.
            SaveBytes(folder / "cut", std::vector<std::uint8_t>(whole.begin(), whole.begin() + length));
            const FileContent content = ReadFileContent(folder / "cut");
            // The semicolon ends the number; without it, a search for byte 10 would also accept
            // byte 101.
            EXPECT_NE(content.damage.find("truncated at byte " + std::to_string(length) + ";"), std::string::npos)
                << content.damage;
        }
    }
}
