// A job never writes over a file that is not its own: the names of the
// command-line tool's jobs refused before anything starts.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "files/CheckpointPair.h"
#include "job/JobFiles.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;

// Scratch directory named after the process id, emptied on entry in case an earlier process with
// the same id left files there, and removed on exit. Both tests compute the same path, so only one
// Folder may be alive at a time: a second constructor would delete the first one's files.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("tessaran-jobfiles-" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
    // Joining does not normalize, so "./photo.bmp" keeps its dot and stays a second spelling of
    // photo.bmp.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

void Save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(JobFiles, NamesThatWouldOverwriteAnotherFileAreRefused) {
    Folder dir;
    RasterImage photo = fixtures::NaturalPicture(256, 256, 1);
    RasterImage other = fixtures::NaturalPicture(256, 256, 2);
    const std::vector<std::uint8_t> photoFile = PictureFileBytes(photo), otherFile = PictureFileBytes(other);
    Save(dir / "photo.bmp", photoFile);
    Save(dir / "holiday.bmp", otherFile);  // someone's unrelated picture
    Save(dir / "notes.tmp", {'h', 'i'});
    // One state serves both pairs below, so they differ only in their picture bytes, and that
    // difference alone has to get theirs.tmp refused.
    ResumeState state;
    state.width = state.height = 256;
    state.arrays = std::make_shared<TransformArrays>(state.blockCount());
    state.bestError.assign(state.blockCount(), 0);
    WriteCheckpointPair(dir / "own.tmp", dir / "own.bmp", state, photoFile);        // this job's pair
    WriteCheckpointPair(dir / "theirs.tmp", dir / "theirs.bmp", state, otherFile);  // another job's
    // The link's target is a regular file, so this refusal requires looking at the link itself
    // instead of following it.
    fs::create_symlink(dir / "holiday.bmp", dir / "linked.bmp");
    // Opening a fifo for reading normally blocks until a writer appears, so a check that opened it
    // before looking at its type could hang here.
    ASSERT_EQ(::mkfifo((dir / "fifo.bmp").c_str(), 0600), 0);
    // A hard link shares no spelling with photo.bmp, so comparing names cannot catch it; the
    // file's identity must be compared.
    fs::create_hard_link(dir / "photo.bmp", dir / "alias.bmp");

    const std::string in = dir / "photo.bmp";
    // A checkpoint name also claims a picture beside it: job.tmp goes with job.bmp, and
    // photo.v2.tmp with photo.bmp. Several rows therefore name a harmless checkpoint whose picture
    // is the file at risk.
    const struct {
        std::string output;
        std::optional<std::string> checkpoint;
        const char* refusal;  // a part of the message; nullptr when the job may go ahead
        std::string named;    // the other path the message must name
    } cases[] = {
        {dir / "out.tsi", std::nullopt, nullptr, ""},
        {dir / "out.tsi", dir / "job.tmp", nullptr, ""},
        {dir / "out.tsi", dir / "own.tmp", nullptr, ""},
        {in, std::nullopt, "would replace the input", in},
        {dir / "./photo.bmp", std::nullopt, "would replace the input", in},
        {dir / "alias.bmp", std::nullopt, "would replace the input", in},
        {dir / "out.tsi", dir / "photo.tmp", "would replace the input", in},
        {dir / "out.tsi", dir / "photo.v2.tmp", "would replace the input", in},
        {dir / "out.tsi", dir / "pic.bmp", "would be one file", dir / "pic.bmp"},
        {dir / "out.tsi", dir / "out.tsi", "would be the output", dir / "out.tsi"},
        {dir / "job.bmp", dir / "job.tmp", "would be the output", dir / "job.bmp"},
        {dir / "out.tsi", dir / "holiday.v2.tmp", "is not the picture of", dir / "holiday.bmp"},
        {dir / "out.tsi", dir / "notes.tmp", "is not a checkpoint of this picture", dir / "notes.tmp"},
        {dir / "out.tsi", dir / "theirs.tmp", "is not a checkpoint of this picture", dir / "theirs.tmp"},
        {dir / "out.tsi", dir / "linked.tmp", "is not a regular file", dir / "linked.bmp"},
        {dir / "out.tsi", dir / "fifo.tmp", "is not a regular file", dir / "fifo.bmp"},
    };
    for (const auto& c : cases) {
        JobFiles files;
        files.inputs = {in};
        files.output = c.output;
        files.checkpoint = c.checkpoint;
        // The bytes that a checkpoint's picture is held against: own.bmp was written from them and
        // passes, theirs.bmp was not. resumedFrom stays unset, so own.tmp is accepted without
        // being a resumed job.
        files.pictureFile = &photoFile;
        files.width = files.height = 256;
        const std::string refusal = RefuseJobFiles(files);
        const std::string shown = c.output + " " + c.checkpoint.value_or("-");
        // Allowed rows must leave here, since passing their null refusal to find would be
        // undefined.
        if (!c.refusal) {
            EXPECT_EQ(refusal, "") << shown;
            continue;
        }
        EXPECT_NE(refusal.find(c.refusal), std::string::npos) << shown << ": " << refusal;
        EXPECT_NE(refusal.find(c.named), std::string::npos) << shown << ": " << refusal;
    }
    EXPECT_EQ(fixtures::BmpBytes(photo), photoFile);  // nothing was touched
}

TEST(JobFiles, AResumedJobMayRewriteItsOwnPairOnly) {
    Folder dir;
    RasterImage photo = fixtures::NaturalPicture(256, 256, 1);
    const std::vector<std::uint8_t> photoFile = PictureFileBytes(photo);
    ResumeState state;
    state.width = state.height = 256;
    state.arrays = std::make_shared<TransformArrays>(state.blockCount());
    state.bestError.assign(state.blockCount(), 0);
    WriteCheckpointPair(dir / "job.tmp", dir / "job.bmp", state, photoFile);
    JobFiles files;
    files.inputs = {dir / "job.tmp", dir / "job.bmp"};
    // This is what lets the checkpoint replace two inputs; in the test above, a checkpoint whose
    // picture was an input was refused.
    files.resumedFrom = dir / "job.tmp";
    files.pictureFile = &photoFile;
    files.width = files.height = 256;
    files.output = dir / "out.tsi";
    files.checkpoint = dir / "job.tmp";
    EXPECT_EQ(RefuseJobFiles(files), "");
    files.checkpoint = dir / "job.v2.tmp";  // the same pair under another spelling
    EXPECT_EQ(RefuseJobFiles(files), "");
    // Checkpoint and picture would now share one name, which resuming does not excuse.
    files.checkpoint = dir / "job.bmp";
    EXPECT_NE(RefuseJobFiles(files), "");
    // Back to the accepted checkpoint, so the refusals that follow come from the output. The
    // exemption does not extend to it.
    files.checkpoint = dir / "job.tmp";
    files.output = dir / "job.bmp";
    EXPECT_NE(RefuseJobFiles(files).find(dir / "job.bmp"), std::string::npos);
    // This name is both an input and the checkpoint, so two rules apply; the expected text
    // requires the input rule to be the one reported.
    files.output = dir / "job.tmp";
    EXPECT_NE(RefuseJobFiles(files).find("would replace the input"), std::string::npos);
}
