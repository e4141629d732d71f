// The files this build writes for a few fixed jobs, pinned by their SHA-256:
// a picture gives the same .tsi on every machine, compiler, kernel set and
// thread count, so a build whose arithmetic differs anywhere (extended
// precision, fused multiply-adds, a kernel that rounds otherwise, a field
// written in the wrong byte order) fails here on its own, where the other
// encoder tests compare two encoders that would drift together.
//
// The picture is the command-line tool's sample, drawn by the program; its
// own hash is pinned first, so that a drawing that differs is not taken for
// an encoder that does. The encoding seconds (bytes 12-15 of a .tsi, 14-17
// of a .tsq) are left out of a file's hash.
//
// A change of a file's layout or of an encoder's choices changes its hashes
// on purpose. The new ones are the first "Which is" of each failure, the
// job's name three lines under it:
//   build/tests/golden_files_test 2>&1 | grep -A4 'fixtures::Sha256('
// and each is also the sha256sum of the tool's own file less those bytes:
//   tessaran-cli sample s.bmp
//   tessaran-cli encode s.bmp q.tsq --method quadtree --tolerance 12 --classes --contrast 6 --brightness 8
//   { head -c 14 q.tsq; tail -c +19 q.tsq; } | sha256sum

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/SamplePicture.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderControl.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "encode_support.h"
#include "files/CompressedFile.h"
#include "files/QuadtreeFile.h"
#include "platform/File.h"
#include "support/Sha256.h"

using namespace encode_support;

namespace {

struct GoldenJob {
    Method method;
    int contrastBits;
    int brightnessBits;
    const char* sha256;
};

std::vector<std::uint8_t> SamplePixels() {
    const RasterImage picture = MakeSamplePicture(256, 256);
    return picture.pixels;
}

// The .tsi the job writes, without bytes 12-15.
std::vector<std::uint8_t> FileWithoutSeconds(const GoldenJob& job, const std::vector<std::uint8_t>& pixels) {
    EncoderControl control;
    Settings settings;
    settings.contrastBits = job.contrastBits;
    settings.brightnessBits = job.brightnessBits;
    settings.seed = 7;
    const Outcome o = Encode(Engine::Fast, job.method, control, pixels, 256, 256, settings);
    EXPECT_EQ(o.result, 1);

    CompressedImage set;
    set.width = 256;
    set.height = 256;
    set.contrastBits = job.contrastBits;
    set.brightnessBits = job.brightnessBits;
    set.ComputeSteps();
    set.arrays = std::make_shared<TransformArrays>(o.arrays);
    set.meanSquaredError = static_cast<std::uint16_t>(o.meanSquaredError);
    platform::MemoryFile file;
    WriteCompressed(set, file);
    std::vector<std::uint8_t> bytes = file.bytes();
    bytes.erase(bytes.begin() + 12, bytes.begin() + 16);
    return bytes;
}

struct QuadtreeGoldenJob {
    double tolerance;
    int contrastBits;
    int brightnessBits;
    bool classes;
    int domainStep;
    const char* sha256;
};

// The .tsq the job writes as the command-line tool does, without bytes 14-17.
std::vector<std::uint8_t> QuadtreeFileWithoutSeconds(const QuadtreeGoldenJob& job,
                                                     const std::vector<std::uint8_t>& pixels) {
    quadtree::Request request;
    request.picture = pixels.data();
    request.width = 256;
    request.height = 256;
    request.contrastBits = job.contrastBits;
    request.brightnessBits = job.brightnessBits;
    request.tolerance = job.tolerance;
    request.classes = job.classes;
    request.domainStep = job.domainStep;
    quadtree::Control control;
    quadtree::Tiles tiles;
    EXPECT_EQ(quadtree::EncodeFast(control, request, tiles), 1);
    const quadtree::QuadtreeImage set = quadtree::FinishedSet(request, tiles);
    EXPECT_EQ(set.meanSquaredError, control.meanSquaredError.load());
    std::vector<std::uint8_t> bytes = QuadtreeFileBytes(set);
    bytes.erase(bytes.begin() + 14, bytes.begin() + 18);
    return bytes;
}

const char* MethodName(Method method) {
    return method == Method::Classical ? "classical" : method == Method::Fast ? "fast" : "mc";
}

}  // namespace

TEST(GoldenFiles, TheHashIsSha256) {
    EXPECT_EQ(fixtures::Sha256({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(fixtures::Sha256(std::vector<std::uint8_t>(abc.begin(), abc.end())),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks of padding.
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(fixtures::Sha256(std::vector<std::uint8_t>(two.begin(), two.end())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(GoldenFiles, TheSamplePictureIsDrawnAlike) {
    EXPECT_EQ(fixtures::Sha256(SamplePixels()), "193e9e7fed3928ee37f1a4324f4945f23e9af8724d9d5d29abf340caa140c8dd");
}

namespace {

// One test for each job, so that they can run side by side.
class GoldenTsi : public ::testing::TestWithParam<GoldenJob> {};

std::string Name(const GoldenJob& job) {
    return std::string(MethodName(job.method)) + "_" + std::to_string(job.contrastBits) + "_" +
           std::to_string(job.brightnessBits);
}

TEST_P(GoldenTsi, EachMethodWritesThePinnedFile) {
    const GoldenJob& job = GetParam();
    EXPECT_EQ(fixtures::Sha256(FileWithoutSeconds(job, SamplePixels())), job.sha256) << Name(job);
}

const GoldenJob kTsiJobs[] = {
    {Method::Classical, 5, 7, "a62f56d0ea6677521c39bb9ea20acc25eed4c4dfde62d8db46598892c411364c"},
    {Method::Classical, 6, 8, "6e4602170417d6e002c47d6c424d2e199f06909fb12d65f3742b1a31eda0625a"},
    {Method::Fast, 5, 7, "84941d2f63de376f77cdf9835733bfae3535685a9e30d2e556c0b31b0a47ba30"},
    {Method::Fast, 6, 8, "571fbb021ba960868d88be7ff71a8f4d070918dcf5225f2630670b1b2e48beae"},
    {Method::Fast, 5, 8, "07c36b30e84f1a07b1e7bc57a78e5da03086f142d1b367ed84f9cb9fdf04882a"},
    {Method::MC, 5, 7, "52db541638db786bb903fe5409496ae81074d73dca874b8384dd12939b9ee512"},
    {Method::MC, 6, 8, "ce933ff4b589ba652bebf6a8610ae2a41a6cd3931fbc2a950f9051b96ef735f2"},
    {Method::MC, 6, 7, "351aa7666b46f39265ed44bb0ac4592b823e0e81f4115eb8fd75f245a79ee052"},
};
INSTANTIATE_TEST_SUITE_P(Jobs, GoldenTsi, ::testing::ValuesIn(kTsiJobs),
                         [](const auto& info) { return Name(info.param); });

class GoldenTsq : public ::testing::TestWithParam<QuadtreeGoldenJob> {};

std::string Name(const QuadtreeGoldenJob& job) {
    return "tolerance" + std::to_string(static_cast<int>(job.tolerance)) + "_" + std::to_string(job.contrastBits) +
           "_" + std::to_string(job.brightnessBits) + (job.classes ? "_classes" : "") + "_step" +
           std::to_string(job.domainStep);
}

TEST_P(GoldenTsq, TheQuadtreeWritesThePinnedFile) {
    const QuadtreeGoldenJob& job = GetParam();
    EXPECT_EQ(fixtures::Sha256(QuadtreeFileWithoutSeconds(job, SamplePixels())), job.sha256) << Name(job);
}

const QuadtreeGoldenJob kTsqJobs[] = {
    {6.0, 5, 7, false, 0, "32ee1eb6a2cecefb730e8b868c7a6c24f9fc20737b86520c26f79dcd4677b7cf"},
    {12.0, 6, 8, true, 0, "80f8c124e4ac8a09036851b8f73fdddc9a0f3018288786df1515f591f3890038"},
    {4.0, 5, 8, false, 8, "25d49f39e8bb3249688b8bb2eedbf4dfd97e64eb5e3b0d58ab3f50e932d60cbf"},
};
INSTANTIATE_TEST_SUITE_P(Jobs, GoldenTsq, ::testing::ValuesIn(kTsqJobs),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
