// The files this build writes for a few fixed jobs, pinned by their SHA-256:
// a picture gives the same .tsi on every machine, compiler, kernel set and
// thread count, so a build whose arithmetic differs anywhere (extended
// precision, fused multiply-adds, a kernel that rounds otherwise, a field
// written in the wrong byte order) fails here on its own, where the other
// encoder tests compare two encoders that would drift together.
//
// The picture is the command-line tool's sample, drawn by the program; its
// own hash is pinned first, so that a drawing that differs is not taken for
// an encoder that does. Bytes 12-15 of a file, the encoding seconds, are left
// out of its hash.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/SamplePicture.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderControl.h"
#include "encode_support.h"
#include "files/CompressedFile.h"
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

TEST(GoldenFiles, EachMethodWritesThePinnedFile) {
    static const GoldenJob kJobs[] = {
        {Method::Classical, 5, 7, "a62f56d0ea6677521c39bb9ea20acc25eed4c4dfde62d8db46598892c411364c"},
        {Method::Classical, 6, 8, "6e4602170417d6e002c47d6c424d2e199f06909fb12d65f3742b1a31eda0625a"},
        {Method::Fast, 5, 7, "84941d2f63de376f77cdf9835733bfae3535685a9e30d2e556c0b31b0a47ba30"},
        {Method::Fast, 6, 8, "571fbb021ba960868d88be7ff71a8f4d070918dcf5225f2630670b1b2e48beae"},
        {Method::Fast, 5, 8, "07c36b30e84f1a07b1e7bc57a78e5da03086f142d1b367ed84f9cb9fdf04882a"},
        {Method::MC, 5, 7, "52db541638db786bb903fe5409496ae81074d73dca874b8384dd12939b9ee512"},
        {Method::MC, 6, 8, "ce933ff4b589ba652bebf6a8610ae2a41a6cd3931fbc2a950f9051b96ef735f2"},
        {Method::MC, 6, 7, "351aa7666b46f39265ed44bb0ac4592b823e0e81f4115eb8fd75f245a79ee052"},
    };
    const std::vector<std::uint8_t> pixels = SamplePixels();
    for (const GoldenJob& job : kJobs) {
        SCOPED_TRACE(std::string(MethodName(job.method)) + " " + std::to_string(job.contrastBits) + "/" +
                     std::to_string(job.brightnessBits));
        EXPECT_EQ(fixtures::Sha256(FileWithoutSeconds(job, pixels)), job.sha256);
    }
}
