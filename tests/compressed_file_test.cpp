/*
 * Checks the compressed file down to single bits, then as a round trip and against damaged input.
 * RandomSet makes a reproducible transform set, Bytes writes it to memory with WriteCompressed,
 * and Read gives bytes to ReadCompressed. A file is a 16-byte header, one bit-packed record per
 * block, zero bits up to the next whole byte, and two bytes of mean squared error. Tests that need
 * known bits overwrite the fields of the first blocks or the last one before writing.
 */
#include <gtest/gtest.h>

#include "files/BlockRecords.h"
#include "files/CompressedFile.h"
#include "files/LittleEndian.h"
#include "platform/File.h"
#include "support/Fixtures.h"
#include "support/TransformSets.h"

namespace {

// A transform set with every field at random inside its range, positions
// anywhere the field width can hold.
CompressedImage RandomSet(int width, int height, int contrastBits, int brightnessBits, unsigned seed = 7) {
    // The scale and offset steps stay unset here, so the round trip shows that the reader works
    // them out from the bit counts.
    CompressedImage set;
    set.width = static_cast<std::uint16_t>(width);
    set.height = static_cast<std::uint16_t>(height);
    set.contrastBits = contrastBits;
    set.brightnessBits = brightnessBits;
    set.encodingSeconds = 54321;
    set.meanSquaredError = 0xBEEF;
    set.arrays =
        std::make_shared<TransformArrays>(fixtures::RandomMaps(width, height, contrastBits, brightnessBits, seed));
    return set;
}

std::vector<std::uint8_t> Bytes(const CompressedImage& set) {
    platform::MemoryFile file;
    EXPECT_TRUE(WriteCompressed(set, file));
    return file.bytes();
}

bool Read(const std::vector<std::uint8_t>& bytes, CompressedImage& set) {
    platform::MemoryFile file(bytes);
    return ReadCompressed(set, file);
}

}  // namespace

TEST(CompressedFile, SizesBitCountsAndRoundTrip) {
    struct Case {
        int width, height, contrast, brightness;
        std::size_t size;
        std::uint8_t bitCounts;
    } cases[] = {
        {256, 256, 5, 7, 3986, 0x00},
        {256, 256, 6, 8, 4242, 0x11},
        {256, 256, 5, 8, 16 + (1024 * 32 + 7) / 8 + 2, 0x10},
        {256, 256, 6, 7, 16 + (1024 * 32 + 7) / 8 + 2, 0x01},
        {257, 257, 5, 7, 4511, 0x00},
        {640, 480, 5, 7, 20418, 0x00},
        {451, 300, 6, 8, 9495, 0x11},  // X = Y = 9, R = 35
    };
    // The size is 16 + the body + 2. For 640 x 480 with 5/7 there are 80 * 60 = 4800 blocks of 10
    // + 9 + 3 + 5 + 7 = 34 bits, which is 20400 bytes, so 20418. Width and height have position
    // widths of their own. For 451 x 300 with 6/8, 57 * 38 = 2166 blocks of 35 bits are 75810
    // bits, rounded up to 9477 bytes, so 9495.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.contrast << "/" << c.brightness);
        const auto set = RandomSet(c.width, c.height, c.contrast, c.brightness);
        const auto bytes = Bytes(set);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("FRC\0", 4));
        EXPECT_EQ(GetU16(&bytes[4]), c.width);
        EXPECT_EQ(GetU16(&bytes[6]), c.height);
        EXPECT_EQ(bytes[8], c.bitCounts);
        EXPECT_EQ(bytes[9] | bytes[10] | bytes[11], 0);
        EXPECT_EQ(GetU32(&bytes[12]), 54321u);
        // Found from the end, because its offset depends on the length of the body.
        EXPECT_EQ(GetU16(&bytes[bytes.size() - 2]), 0xBEEF);

        CompressedImage back;
        ASSERT_TRUE(Read(bytes, back));
        EXPECT_EQ(back.width, set.width);
        EXPECT_EQ(back.height, set.height);
        EXPECT_EQ(back.contrastBits, c.contrast);
        EXPECT_EQ(back.brightnessBits, c.brightness);
        EXPECT_EQ(back.encodingSeconds, 54321u);
        EXPECT_EQ(back.meanSquaredError, 0xBEEF);
        EXPECT_EQ(back.scaleStep, ScaleStep(c.contrast));
        EXPECT_EQ(back.offsetStep, OffsetStep(c.brightness));
        ASSERT_TRUE(back.ownsArrays());
        EXPECT_EQ(*back.arrays, *set.arrays);
        EXPECT_EQ(Bytes(back), bytes);
    }
}

TEST(CompressedFile, LastBodyByteIsPaddedWithZeroBits) {
    // 257 x 257: 35 937 bits, so the last body byte carries one bit of data.
    auto set = RandomSet(257, 257, 5, 7);
    // The offset is the last field of a record, so this makes the one data bit in the last body
    // byte a 1.
    set.arrays->offsets.back() = 127;  // the stream ends in ones
    const auto bytes = Bytes(set);
    ASSERT_EQ(bytes.size(), 4511u);
    // The two bytes after this one are the mean squared error. 35937 = 4492 * 8 + 1, so the byte
    // at 16 + 4492 = 4508 holds that single 1 and seven zero bits.
    EXPECT_EQ(bytes[4511 - 3], 0x80);
}

TEST(CompressedFile, WorkedBitOrder) {
    CompressedImage set = RandomSet(256, 256, 5, 7);
    auto& a = *set.arrays;
    a.domainX[0] = 5;
    a.domainY[0] = 3;
    a.isometries[0] = 6;
    a.scales[0] = -2;
    a.offsets[0] = 100;
    // Block 0 takes 31 bits, so the lowest bit of byte 19 is already the top bit of block 1's
    // 8-bit domainX.
    a.domainX[1] = 0x80;  // block 1 starts with a one bit
    const auto bytes = Bytes(set);
    EXPECT_EQ(bytes[16], 0x05);
    EXPECT_EQ(bytes[17], 0x03);
    // Isometry 6 is 110 and scale -2 is stored as 14, or 01110: together 0xCE.
    EXPECT_EQ(bytes[18], 0xCE);
    EXPECT_EQ(bytes[19], (100 << 1) | 1);
    // The variable a refers to the arrays the set holds, so the next write sees this change. 0x7F
    // has a zero top bit, and byte 19 drops from 201 to 200.
    a.domainX[1] = 0x7F;
    EXPECT_EQ(Bytes(set)[19], 100 << 1);
}

TEST(CompressedFile, ScaleIsStoredWithItsBias) {
    struct Case {
        int contrast;
        std::int8_t s;
        std::uint32_t stored;
    } cases[] = {{5, -15, 1}, {5, 0, 16}, {5, 15, 31}, {6, -31, 1}, {6, 0, 32}, {6, 31, 63}};
    for (const auto& c : cases) {
        CompressedImage set = RandomSet(256, 256, c.contrast, 7);
        auto& a = *set.arrays;
        // Positions and isometry of zero clear the first 8 + 8 + 3 = 19 bits, so the scale stands
        // alone after them.
        a.domainX[0] = a.domainY[0] = 0;
        a.isometries[0] = 0;
        a.scales[0] = c.s;
        const auto bytes = Bytes(set);
        // Block 0: 19 zero bits, then the scale.
        const std::uint32_t head =
            (static_cast<std::uint32_t>(bytes[16]) << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19];
        // For 5 contrast bits the shift is 32 - 19 - 5 = 8 and the mask 31. The bias is half the
        // range of the field: -15 + 16 = 1 with 5 bits, -31 + 32 = 1 with 6.
        EXPECT_EQ((head >> (32 - 19 - c.contrast)) & ((1u << c.contrast) - 1), c.stored) << int(c.s);
        CompressedImage back;
        ASSERT_TRUE(Read(bytes, back));
        EXPECT_EQ(back.arrays->scales[0], c.s);
    }
}

TEST(CompressedFile, ReaderIgnoresPaddingAndKeepsOutsidePositionsForTheDecoder) {
    auto set = RandomSet(257, 300, 5, 7);
    set.arrays->domainX[3] = 511;  // 9 bits, far outside a 257-wide picture
    set.arrays->domainY[3] = 500;
    auto bytes = Bytes(set);
    // Bytes 9 to 11 are written as zero, but the reader must accept other values there.
    bytes[9] = 0xFF;
    bytes[10] = 0x12;
    bytes[11] = 0x80;
    CompressedImage back;
    ASSERT_TRUE(Read(bytes, back));
    // Positions come back as stored, even outside the picture, so code that uses them cannot rely
    // on the reader for their range.
    EXPECT_EQ(back.arrays->domainX[3], 511);
    EXPECT_EQ(back.arrays->domainY[3], 500);
}

TEST(CompressedFile, RefusalsAreSilentAndLeaveTheSetEmpty) {
    const auto good = Bytes(RandomSet(256, 256, 5, 7));
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        bool backAtStart;  // refused by the signature
    } cases[] = {
        {"fourth byte not 0", 3, 1, true},
        {"signature FRX", 2, 'X', true},
        {"signature frc", 0, 'f', true},
        {"width 255", 4, 255, false},
        {"height 255", 6, 255, false},
        {"contrast nibble 4", 8, 0x04, false},
        {"contrast nibble 15", 8, 0x0F, false},
        {"brightness nibble 2", 8, 0x20, false},
        {"both nibbles too big", 8, 0xFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bytes = good;
        bytes[c.at] = c.value;
        // 256 is stored as the bytes 0 and 1. Changing only the low byte would give 511, a size
        // that is accepted, so the high byte is cleared to get 255.
        if (c.at == 4 || c.at == 6) bytes[c.at + 1] = 0;
        fixtures::MessageRecorder messages;
        CompressedImage set;
        platform::MemoryFile file(bytes);
        EXPECT_FALSE(ReadCompressed(set, file));
        EXPECT_FALSE(set.ownsArrays());
        EXPECT_TRUE(messages.texts().empty());
        if (c.backAtStart) {
            EXPECT_EQ(file.Position(), 0u);
        }
    }
}

TEST(CompressedFile, EveryTruncationIsRefused) {
    // With 6/8 the file has 4242 bytes. The cut at 4240 keeps the whole body and loses only the
    // mean squared error, and is refused as well.
    const auto bytes = Bytes(RandomSet(256, 256, 6, 8));
    fixtures::MessageRecorder messages;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        CompressedImage set;
        ASSERT_FALSE(Read({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)}, set)) << n;
        ASSERT_FALSE(set.ownsArrays());
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST(CompressedFile, HugeHeaderInASmallFileAllocatesNothing) {
    std::vector<std::uint8_t> bytes{'F', 'R', 'C', 0};
    RecordHeader header;
    header.width = header.height = 65535;
    // A matching signature and a valid header take the reader past its first checks, so the
    // refusal has to come from the size: about 67 million blocks cannot fit in 100 bytes.
    PutRecordHeader(bytes, header);
    bytes.resize(100, 0xAB);
    CompressedImage set;
    EXPECT_FALSE(Read(bytes, set));
    EXPECT_FALSE(set.ownsArrays());
}

TEST(CompressedFile, PositionBitsFollowTheSide) {
    // Positions run from 0 to size - 1, so the width grows just past a power of two: 128 pixels
    // need 7 bits, while 129 include position 128 and need 8. Smaller sizes never go below 7 bits,
    // as the entry for 1 shows.
    const std::pair<int, int> table[] = {{1, 7},     {128, 7},    {129, 8},    {256, 8},    {257, 9},    {512, 9},
                                         {513, 10},  {1024, 10},  {1025, 11},  {2048, 11},  {4096, 12},  {4097, 13},
                                         {8192, 13}, {16384, 14}, {16385, 15}, {32768, 15}, {32769, 16}, {65535, 16}};
    for (auto [size, bits] : table) EXPECT_EQ(PositionBits(size), bits) << size;
}
