// The job layer's rules, which the encoding window and tessaran-cli share:
// a fresh job and a resumed one, the task the encoder is handed, the figures
// saved, the checkpoint names and a decoding's start picture.

#include <gtest/gtest.h>

#include "job/CheckpointNames.h"
#include "job/DecodingSession.h"
#include "job/EncodingJob.h"
#include "job/QuadtreeEncodingJob.h"
#include "platform/File.h"
#include "support/FixtureFiles.h"
#include "support/Fixtures.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Binary mode and raw stream iterators keep each byte as stored. A path that cannot be opened
// gives an empty vector rather than an error, so callers check for existence first.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets only the picture; the resume state and the compressed image keep their defaults, so what a
// test finds there was put there by the job functions.
std::unique_ptr<Document> PictureDocument(int width, int height) {
    auto document = std::make_unique<Document>();
    document->rasterImage = fixtures::NaturalPicture(width, height);
    return document;
}

}  // namespace

TEST(EncodingJob, AFreshJobSharesOneArrayPerBlockAndTakesTheChoice) {
    auto doc = PictureDocument(257, 100);
    StartFreshJob(*doc, JobChoice{Method::MC, 6, 8});
    // Blocks are 8 pixels wide and a partial block counts as a whole one: 257 pixels need 33
    // blocks (33 x 8 = 264) and 100 need 13 (13 x 8 = 104), so 429 in all.
    const std::size_t blocks = 33u * 13u;
    ASSERT_TRUE(doc->resumeState.holdsArrays());
    EXPECT_EQ(doc->resumeState.arrays->size(), blocks);
    EXPECT_EQ(doc->resumeState.bestError.size(), blocks);
    // Compares the pointers, not the contents: the compressed image and the resume state must hold
    // the same arrays, so that what is encoded through one is seen through the other.
    EXPECT_EQ(doc->compressedImage.arrays, doc->resumeState.arrays);
    EXPECT_EQ(doc->compressedImage.width, 257);
    EXPECT_EQ(doc->resumeState.height, 100);
    EXPECT_EQ(doc->resumeState.method, Method::MC);
    EXPECT_EQ(doc->compressedImage.contrastBits, 6);
    EXPECT_EQ(doc->resumeState.brightnessBits, 8);
    // The steps are derived from the bit counts, so they have to follow the choice of 6 and 8 bits
    // and not stay at a default.
    EXPECT_EQ(doc->compressedImage.scaleStep, ScaleStep(6));
    EXPECT_EQ(doc->resumeState.offsetStep, OffsetStep(8));
    EXPECT_EQ(doc->resumeState.resumeRow, 0);
    EXPECT_TRUE(JobCanRun(*doc));

    // The task carries plain pointers into the document, so the document must outlive it and its
    // vectors must not be reallocated while an encoder runs.
    const EncodingTask task = JobTask(*doc, 40);
    EXPECT_EQ(task.picture, doc->rasterImage.pixels.data());
    EXPECT_EQ(task.arrays, doc->resumeState.arrays.get());
    EXPECT_EQ(task.bestError, doc->resumeState.bestError.data());
    EXPECT_EQ(task.method, Method::MC);
    EXPECT_EQ(task.contrastBits, 6);
    EXPECT_EQ(task.brightnessBits, 8);
    EXPECT_EQ(task.range, 40);
    EXPECT_EQ(task.startRow, 0);

    // A second start keeps the arrays it shares; only the row goes back.
    const auto arrays = doc->resumeState.arrays;
    // Row 7 stands for a job that is part way down. The picture is unchanged, so 429 entries still
    // fit and the new method and widths alone are no reason to allocate.
    doc->resumeState.resumeRow = 7;
    StartFreshJob(*doc, JobChoice{Method::Fast, 5, 7});
    // The copy taken above keeps the first arrays alive, so a fresh set could not turn up at the
    // same address and pass as the old one.
    EXPECT_EQ(doc->resumeState.arrays, arrays);
    EXPECT_EQ(doc->resumeState.resumeRow, 0);
}

TEST(EncodingJob, AResumedJobKeepsItsWidthsAndRowAndAMisfitStartsAfresh) {
    auto doc = PictureDocument(256, 256);
    ResumeState& job = doc->resumeState;
    // Filled in by hand, as a job with saved progress would be: 256 / 8 = 32 blocks each way, so
    // 32 x 32 = 1024 entries.
    job.width = job.height = 256;
    job.arrays = std::make_shared<TransformArrays>(1024);
    // The value 5 is a marker: finding it after ContinueJob shows that the saved errors were not
    // cleared.
    job.bestError.assign(1024, 5);
    job.contrastBits = 6;
    job.brightnessBits = 8;
    job.method = Method::Fast;
    job.resumeRow = 12;
    doc->compressedImage.contrastBits = 5;  // as the settings would say
    const auto arrays = job.arrays;
    // The job's own widths win over those already in the compressed image: the 5 set above becomes
    // 6, and the offset step is worked out again from the job's 8 bits.
    ContinueJob(*doc);
    EXPECT_EQ(doc->compressedImage.arrays, arrays);
    EXPECT_EQ(doc->compressedImage.contrastBits, 6);
    EXPECT_EQ(doc->compressedImage.brightnessBits, 8);
    EXPECT_EQ(doc->compressedImage.offsetStep, OffsetStep(8));
    EXPECT_EQ(JobTask(*doc, 10).startRow, 12);
    EXPECT_EQ(job.bestError[0], 5u);

    // Arrays of another picture would send the encoder past their ends.
    job.arrays = std::make_shared<TransformArrays>(10);
    // 10 entries do not match the 1024 blocks of the picture, so new arrays are made. The errors
    // go from 5 to 0 and the row from 12 to 0 with them, because the new arrays hold no results
    // for the rows above.
    ShareJobArrays(*doc);
    EXPECT_EQ(job.arrays->size(), 1024u);
    EXPECT_EQ(job.bestError, std::vector<std::uint32_t>(1024, 0));
    EXPECT_EQ(job.resumeRow, 0);

    // The arrays fit again by now, so the method is the only reason left for refusing the job.
    job.method = static_cast<Method>(7);  // a stored code of no encoder
    EXPECT_FALSE(JobCanRun(*doc));
}

TEST(EncodingJob, TheSavedFiguresKeepTheSecondsModulo65536AndTheErrorsLow16Bits) {
    EXPECT_EQ(SavedSeconds(7), 7u);
    // 65543 - 65536 = 7: the count wraps round and does not stop at 65535, which is the largest
    // value kept as it is.
    EXPECT_EQ(SavedSeconds(65536 + 7), 7u);
    EXPECT_EQ(SavedSeconds(65535), 65535u);
    EXPECT_EQ(SavedError(56), 56);
    // 0x12345 needs 17 bits; the top one is dropped, leaving 0x2345.
    EXPECT_EQ(SavedError(0x12345), 0x2345);
    EncoderControl control;
    // One microsecond short of three seconds counts as 2 whole seconds; added to the 100 passed
    // in, that makes 102.
    control.userCpuMicroseconds.store(2999999);
    EXPECT_EQ(JobSeconds(control, 100), 102);
}

// A quadtree job's checkpoint replaces only a checkpoint of the very same
// picture; whatever else lies under its name is left as it is.
TEST(QuadtreeEncodingJob, ItsCheckpointReplacesOnlyItsOwn) {
    fixtures::TempFolder folder("quadtree-job");
    const std::string dir = folder.path().string();
    const RasterImage picture = fixtures::NaturalPicture(96, 64, 1);
    QuadtreeJob job = FreshQuadtreeJob(picture, QuadtreeChoice{6, 8, 4.5});
    // Same size but other pixels, so a check of width and height alone would wrongly take this
    // checkpoint for the job's own.
    QuadtreeJob sameSizeOther = FreshQuadtreeJob(fixtures::NaturalPicture(96, 64, 2), QuadtreeChoice{});
    // Ownership goes by the picture and not by the settings, so this one may be replaced.
    QuadtreeJob earlier = FreshQuadtreeJob(picture, QuadtreeChoice{});  // this picture at other settings
    fixtures::SaveBytes(dir + "/own.tmp", QuadtreeCheckpointBytes(earlier));
    fixtures::SaveBytes(dir + "/other.tmp", QuadtreeCheckpointBytes(sameSizeOther));
    fixtures::SaveBytes(dir + "/fixed.tmp", fixtures::CheckpointBytes(96, 64));
    fixtures::SaveBytes(dir + "/notes.tmp", {'m', 'i', 'n', 'e'});
    // The link leads to a checkpoint that the job does own, so its refusal below is due to its
    // being a link and not to the content behind it.
    std::filesystem::create_symlink(dir + "/own.tmp", dir + "/link.tmp");
    const struct {
        const char* name;
        bool own;
    } cases[] = {{"missing.tmp", true}, {"own.tmp", true},    {"other.tmp", false},
                 {"fixed.tmp", false},  {"notes.tmp", false}, {"link.tmp", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        EXPECT_EQ(!QuadtreeCheckpointNotOwn(path, job), c.own);
        // symlink_status looks at the link itself, where exists on the bare path would follow it
        // to the target.
        const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path));
        const std::vector<std::uint8_t> before = existed ? FileBytes(path) : std::vector<std::uint8_t>{};
        if (c.own) {
            // The 7 seconds passed here and the tolerance of 4.5 from the job's choice must both
            // come back when the file is read.
            WriteQuadtreeJobCheckpoint(job, path, 0, 7);
            platform::DiskFile file(path, platform::DiskFile::Mode::Read);
            QuadtreeJob read;
            ASSERT_EQ(ReadQuadtreeCheckpoint(read, file).outcome, QuadtreeReadResult::Outcome::Read);
            EXPECT_EQ(read.tolerance, 4.5);
            EXPECT_EQ(read.elapsedSeconds, 7u);
        } else {
            // The three calls refuse in different ways: writing throws, while removing and keeping
            // return false. After each of them the file must still be there, and the failed write
            // must leave its bytes alone.
            EXPECT_THROW(WriteQuadtreeJobCheckpoint(job, path, 0, 7), platform::FileError);
            EXPECT_EQ(FileBytes(path), before);
            EXPECT_FALSE(RemoveQuadtreeJobCheckpoint(job, path));
            EXPECT_FALSE(KeepFinishedQuadtreeJob(job, path, 9));
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        }
    }
    // Equal bytes would not show a link replaced by a regular file, so the link is checked as
    // such.
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.tmp"));
    // Its own, once the search has ended: kept as searched, then removed.
    EXPECT_FALSE(KeepFinishedQuadtreeJob(job, dir + "/own.tmp", 9));  // not searched yet
    quadtree::Control control;
    // The search fills job.tiles in place and returns 1 when it has run to the end; from then on
    // the same job counts as searched and can be kept.
    ASSERT_EQ(quadtree::EncodeFast(control, job.Request(), job.tiles), 1);
    EXPECT_TRUE(KeepFinishedQuadtreeJob(job, dir + "/own.tmp", 9));
    {
        platform::DiskFile file(dir + "/own.tmp", platform::DiskFile::Mode::Read);
        QuadtreeJob read;
        ASSERT_EQ(ReadQuadtreeCheckpoint(read, file).outcome, QuadtreeReadResult::Outcome::Read);
        // Read from disk and not from the job in memory, to show that the finished tiles reached
        // the file.
        EXPECT_TRUE(QuadtreeJobSearched(read));
    }
    EXPECT_TRUE(RemoveQuadtreeJobCheckpoint(job, dir + "/own.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/own.tmp"));
}

// The cut is at the first dot, not the last: my.photo.bmp gives my.tmp and my.bmp. A caption
// without a dot is used whole.
TEST(CheckpointNames, TheCaptionUpToItsFirstDot) {
    const struct {
        const char* caption;
        const char* state;
        const char* picture;
    } cases[] = {
        {"lena.bmp", "/c/lena.tmp", "/c/lena.bmp"},
        {"scan", "/c/scan.tmp", "/c/scan.bmp"},
        {"my.photo.bmp", "/c/my.tmp", "/c/my.bmp"},
    };
    for (const auto& c : cases) {
        const CheckpointPair pair = CheckpointPaths("/c", c.caption);
        EXPECT_EQ(pair.statePath, c.state);
        EXPECT_EQ(pair.picturePath, c.picture);
        // Opening the checkpoint finds the same picture.
        EXPECT_EQ(CheckpointPairOf(pair.statePath).picturePath, c.picture);
    }
}

TEST(DecodingSession, APictureGivesItsTopLeftSquareAsTheBackground) {
    // Larger than 256 both ways, so the square has to be cut out and the row lengths differ: 300
    // in the picture, 256 in the background.
    const RasterImage picture = fixtures::NaturalPicture(300, 260);
    const std::vector<std::uint8_t> background = BackgroundOf(picture);
    ASSERT_EQ(background.size(), 65536u);
    for (int y : {0, 1, 255})
        for (int x : {0, 9, 255}) ASSERT_EQ(background[y * 256 + x], picture.pixels[y * 300 + x]) << x << "," << y;
    // One column short of 256 is enough to give no background at all, even though the height would
    // do.
    EXPECT_TRUE(BackgroundOf(fixtures::NaturalPicture(255, 300)).empty());
}
