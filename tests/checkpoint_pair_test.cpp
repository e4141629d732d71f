// The checkpoint pair as one job: whatever instant a write of the pair is
// cut at, the pair that opens is the old one or the new one, never a job
// beside another job's picture.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "job/OpenFile.h"
#include "platform/File.h"
#include "support/FaultyWriteCalls.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::FaultyWriteCalls;

struct TempFolder {
    fs::path path = fs::temp_directory_path() / ("tessaran-pair-" + std::to_string(::getpid()));
    TempFolder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const char* name) const { return (path / name).string(); }
    std::size_t Count() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {})); }
};

// One job: its picture and its state, told apart by the row it stopped at.
struct Job {
    RasterImage picture;
    std::vector<std::uint8_t> pictureFile;
    ResumeState state;
    Job(unsigned seed, std::uint16_t row) : picture(fixtures::NaturalPicture(256, 256, seed)) {
        pictureFile = PictureFileBytes(picture);
        state.width = state.height = 256;
        state.arrays = std::make_shared<TransformArrays>(state.blockCount());
        state.bestError.assign(state.blockCount(), seed);
        state.resumeRow = row;
    }
};

// Which job the pair at path opens as: its row, or -1 when it is refused.
int OpenedRow(const std::string& jobPath, const Job& a, const Job& b) {
    OpenResult opened = OpenFile(jobPath);
    if (opened.kind != OpenKind::Checkpoint) return -1;
    const int row = opened.document->resumeState.resumeRow;
    const auto& pixels = opened.document->rasterImage.pixels;
    const Job& owner = row == a.state.resumeRow ? a : b;
    EXPECT_EQ(pixels, owner.picture.pixels) << "a job beside another job's picture";
    EXPECT_EQ(opened.document->resumeState.bestError, owner.state.bestError);
    return row;
}

}  // namespace

// Cut at every open, write, fsync and rename: by a failure reported to the
// writer, or by the process dying there.
TEST(CheckpointPair, CutAtAnyCallLeavesTheOldPairOrTheNew) {
    TempFolder tmp;
    const std::string job = tmp / "lena.tmp", picture = tmp / "lena.bmp";
    const Job old(1, 3), sameJobLater(1, 7), otherJob(2, 9);
    for (const Job* next : {&sameJobLater, &otherJob}) {
        FaultyWriteCalls counting;
        WriteCheckpointPair(job, picture, old.state, old.pictureFile);
        WriteCheckpointPair(job, picture, next->state, next->pictureFile, counting);
        ASSERT_GE(counting.count(), 4);
        for (auto fault : {FaultyWriteCalls::Fault::Fail, FaultyWriteCalls::Fault::Die}) {
            for (int at = 0; at < counting.count(); ++at) {
                fs::remove_all(tmp.path);
                fs::create_directories(tmp.path);
                WriteCheckpointPair(job, picture, old.state, old.pictureFile);
                FaultyWriteCalls cut(fault, at);
                try {
                    WriteCheckpointPair(job, picture, next->state, next->pictureFile, cut);
                } catch (const platform::FileError&) {}
                const int row = OpenedRow(job, old, *next);
                // The same job rewrites only its job file: always whole. Two
                // jobs under one name may be cut between their renames; the
                // job file then refuses the picture that is not its own.
                if (next == &sameJobLater) {
                    EXPECT_TRUE(row == 3 || row == 7) << "call " << at << " gave " << row;
                } else {
                    EXPECT_TRUE(row == 3 || row == 9 || row == -1) << "call " << at << " gave " << row;
                }
                if (fault == FaultyWriteCalls::Fault::Fail) {
                    EXPECT_EQ(tmp.Count(), 2u) << "call " << at;
                }
            }
        }
    }
}

TEST(CheckpointPair, PictureReplacedAfterTheCheckpointIsRefused) {
    TempFolder tmp;
    const Job a(1, 3), b(2, 9);
    WriteCheckpointPair(tmp / "lena.tmp", tmp / "lena.bmp", a.state, a.pictureFile);
    EXPECT_EQ(OpenFile(tmp / "lena.tmp").kind, OpenKind::Checkpoint);
    // Same size, other pixels: the picture record tells.
    platform::WriteFileSafely(tmp / "lena.bmp",
                              [&](platform::File& f) { f.Write(b.pictureFile.data(), b.pictureFile.size()); });
    EXPECT_EQ(OpenFile(tmp / "lena.tmp").kind, OpenKind::None);
}

// Pairs written before the job file carried its picture record open as they
// always did, and the record costs readers of the old layout nothing.
TEST(CheckpointPair, PairsOfEarlierVersionsStillOpen) {
    TempFolder tmp;
    Job a(1, 3);
    platform::WriteFileSafely(tmp / "old.tmp", [&](platform::File& f) { WriteCheckpoint(a.state, f); });
    platform::WriteFileSafely(tmp / "old.bmp", [&](platform::File& f) { a.picture.WriteBmp(f); });
    EXPECT_EQ(OpenedRow(tmp / "old.tmp", a, a), 3);

    WriteCheckpointPair(tmp / "new.tmp", tmp / "new.bmp", a.state, a.pictureFile);
    EXPECT_EQ(fs::file_size(tmp / "new.tmp"), fs::file_size(tmp / "old.tmp") + 16);
    platform::DiskFile file(tmp / "new.tmp", platform::DiskFile::Mode::Read);
    ResumeState read;
    ASSERT_TRUE(ReadCheckpoint(read, file));
    EXPECT_EQ(read.resumeRow, 3);
    const auto record = ReadPictureRecord(file);
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, RecordOf(a.pictureFile));
    EXPECT_EQ(record->length, 1078u + 65536u);
}
