/*
 * Pins down the memory estimate for decoding, the refusals, and the reading and printing of byte
 * sizes. The estimate is weighed against a bound the caller passes, while the check on sides looks
 * at dimensions and scale alone. Units are powers of 1024 throughout.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "files/DecodingMemory.h"
#include "platform/Memory.h"

TEST(DecodingMemory, ThePictureTwiceAndTheBlocks) {
    // 65 535 x 65 535 from a file of a few kilobytes: two copies of 4 GiB.
    const std::uint64_t need = DecodingMemoryBytes(65535, 65535, 8192u * 8192u);
    // The ull suffixes keep these products in 64 bits. The sum is 10737222711 bytes, just under 10
    // GiB, hence the 10.0 below.
    EXPECT_EQ(need, 65535ull * 65535 + 65536ull * 65535 + 1078 + 32ull * 8192 * 8192);
    const std::string refusal = DecodingMemoryRefusal(65535, 65535, 8192u * 8192u, std::uint64_t{4} << 30);
    EXPECT_EQ(refusal, "Decoding to a 65535 x 65535 picture needs 10.0 GB of memory, more than the bound of 4.0 GB");
    // The bound equals the need exactly, the edge of the comparison.
    EXPECT_EQ(DecodingMemoryRefusal(256, 256, 1024, DecodingMemoryBytes(256, 256, 1024)), "");
    EXPECT_GT(platform::DefaultMemoryBound(), 0u);
    EXPECT_LE(platform::DefaultMemoryBound(), platform::PhysicalMemoryBytes());
    // A 32-bit process addresses far less than the machine may have.
    EXPECT_LE(platform::DefaultMemoryBound(), std::uint64_t{SIZE_MAX} / 4);
}

TEST(DecodingMemory, DoubleSizeKeepsSidesAPictureCanHave) {
    // One side too long is enough: 65534 still fits, 131070 does not.
    EXPECT_EQ(DecodingSizeRefusal(32767, 65535, 2.0),
              "Decoding to a 65534 x 131070 picture is beyond the largest picture, 65535 pixels a side");
    EXPECT_EQ(DecodingSizeRefusal(33000, 256, 2.0),
              "Decoding to a 66000 x 512 picture is beyond the largest picture, 65535 pixels a side");
    EXPECT_EQ(DecodingSizeRefusal(32767, 32767, 2.0), "");
    EXPECT_EQ(DecodingSizeRefusal(65535, 65535, 1.0), "");
    EXPECT_EQ(DecodingSizeRefusal(65535, 65535, 0.5), "");
}

TEST(DecodingMemory, SizesAsTheCommandLineTakesThem) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"1500000", 1500000},
        {"512M", 512ull << 20},
        {"512m", 512ull << 20},
        {"4G", 4ull << 30},
        {"4GB", 4ull << 30},
        {"2k", 2048},
        {"1T", 1ull << 40},
        {"0", 0},
        {"", std::nullopt},
        {"G", std::nullopt},
        {"-1", std::nullopt},
        {"1.5G", std::nullopt},
        {"12X", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"17179869184T", std::nullopt},
    };
    // 17179869184T is 2^34 times 2^40, so its digits fit 64 bits but the product would wrap to 0;
    // it must yield no value.
    for (const auto& c : cases) EXPECT_EQ(platform::ParseByteSize(c.text), c.bytes) << c.text;
    EXPECT_EQ(platform::FormatBytes(900), "900 bytes");
    // 1536 / 1024 = 1.5; below 1024 the count stays in whole bytes.
    EXPECT_EQ(platform::FormatBytes(1536), "1.5 KB");
    EXPECT_EQ(platform::FormatBytes(3ull << 30), "3.0 GB");
}
