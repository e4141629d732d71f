/*
 * Writes job states to memory and reads them back, checking the bytes in between, the refusals and
 * who holds the arrays afterwards. RandomState makes a reproducible state, Bytes turns it into a
 * file with WriteCheckpoint, and Read gives bytes to ReadCheckpoint. A file is a 20-byte header
 * followed by one record per block, packed bit after bit, so expected sizes follow from block
 * count times record bits. The transform arrays sit behind a shared pointer, whose use count shows
 * when they are freed.
 */
#include <gtest/gtest.h>

#include <random>

#include "files/BlockRecords.h"
#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "files/Document.h"
#include "files/LittleEndian.h"
#include "platform/File.h"
#include "support/Fixtures.h"
#include "support/TransformSets.h"

namespace {

// The picture needs at least three blocks, because the first three best errors are set by hand.
// The scale and offset steps are not set here: the reader has to derive them from the bit counts.
ResumeState RandomState(int width, int height, int contrastBits, int brightnessBits, unsigned seed = 3) {
    ResumeState state;
    state.width = static_cast<std::uint16_t>(width);
    state.height = static_cast<std::uint16_t>(height);
    state.contrastBits = contrastBits;
    state.brightnessBits = brightnessBits;
    state.elapsedSeconds = 0x12345678;  // above 65 535
    // Both bytes are in use and differ, so a swapped or shortened field shows. The value, 43981,
    // is far beyond the rows of these pictures and must still come back as it was.
    state.resumeRow = 0xABCD;
    state.method = Method::MC;
    state.arrays =
        std::make_shared<TransformArrays>(fixtures::RandomMaps(width, height, contrastBits, brightnessBits, seed));
    state.bestError.resize(state.blockCount());
    std::mt19937 random(seed);
    for (std::uint32_t& best : state.bestError) best = static_cast<std::uint32_t>(random());
    // The top bit alone, all bits and no bits are the values a signed or shortened field would
    // spoil. They are set after the loop, which would overwrite them.
    state.bestError[0] = 0x80000000u;
    state.bestError[1] = 0xFFFFFFFFu;
    state.bestError[2] = 0;
    return state;
}

std::vector<std::uint8_t> Bytes(const ResumeState& state) {
    platform::MemoryFile file;
    // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(WriteCheckpoint(state, file));
    return file.bytes();
}

bool Read(const std::vector<std::uint8_t>& bytes, ResumeState& state) {
    platform::MemoryFile file(bytes);
    return ReadCheckpoint(state, file);
}

}  // namespace

TEST(Checkpoint, SizesAndRoundTripOfEveryField) {
    struct Case {
        int width, height, contrast, brightness;
        std::size_t size;
        std::uint8_t bitCounts;
    } cases[] = {
        {256, 256, 5, 7, 8084, 0x00},
        {257, 257, 5, 7, 8869, 0x00},
        {256, 256, 5, 8, 20 + 1024 * 64 / 8, 0x10},
        {256, 256, 6, 7, 20 + 1024 * 64 / 8, 0x01},
        {256, 256, 6, 8, 20 + (1024 * 65 + 7) / 8, 0x11},
        {16, 16, 5, 7, 20 + (4 * 61 + 7) / 8, 0x00},  // no size is refused: the picture decides
    };
    // A record holds two positions, 3 bits of isometry, scale, offset and 32 bits of best error.
    // At 256 x 256 with 5/7 that is 8 + 8 + 3 + 5 + 7 + 32 = 63 bits for 1024 blocks: 8064 bytes,
    // plus 20. At 257 x 257 there are 33 * 33 = 1089 blocks of 65 bits, and the 70785 bits round
    // up to 8849 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.contrast << "/" << c.brightness);
        const auto state = RandomState(c.width, c.height, c.contrast, c.brightness);
        const auto bytes = Bytes(state);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("TMP\0", 4));
        // The low nibble is the contrast bits less 5, the high nibble the brightness bits less 7,
        // so 6/7 gives 0x01 and 5/8 gives 0x10.
        EXPECT_EQ(bytes[8], c.bitCounts);
        EXPECT_EQ(bytes[9] | bytes[10] | bytes[11] | bytes[19], 0);
        EXPECT_EQ(GetU32(&bytes[12]), 0x12345678u);
        EXPECT_EQ(GetU16(&bytes[16]), 0xABCD);
        EXPECT_EQ(bytes[18], 2);

        ResumeState back;
        ASSERT_TRUE(Read(bytes, back));
        EXPECT_EQ(back.width, state.width);
        EXPECT_EQ(back.height, state.height);
        EXPECT_EQ(back.contrastBits, c.contrast);
        EXPECT_EQ(back.brightnessBits, c.brightness);
        EXPECT_EQ(back.elapsedSeconds, 0x12345678u);
        EXPECT_EQ(back.resumeRow, 0xABCD);
        EXPECT_EQ(back.method, Method::MC);
        // The steps have no place in the file, so they must be set from the bit counts on reading.
        EXPECT_EQ(back.scaleStep, ScaleStep(c.contrast));
        EXPECT_EQ(back.offsetStep, OffsetStep(c.brightness));
        ASSERT_TRUE(back.holdsArrays());
        EXPECT_EQ(back.bestError, state.bestError);
        EXPECT_EQ(*back.arrays, *state.arrays);
        // Writing the state again must give the same bytes, which also covers anything the field
        // checks above leave out.
        EXPECT_EQ(Bytes(back), bytes);
    }
}

TEST(Checkpoint, RecordsAreTheCompressedRecordsWithTheBestError) {
    auto state = RandomState(256, 256, 5, 7);
    auto& a = *state.arrays;
    a.domainX[0] = 5;
    a.domainY[0] = 3;
    a.isometries[0] = 6;
    a.scales[0] = -2;
    a.offsets[0] = 100;
    // Ones at both ends only: the first lands in the last bit of byte 23, the other in bit 1 of
    // byte 27, with zeros between. Bit 0 of byte 27 belongs to block 1, whose value is random, so
    // the check masks it.
    state.bestError[0] = 0x80000001u;
    const auto bytes = Bytes(state);
    // 31 bits as in the compressed file, then the 32 bits of the best error.
    EXPECT_EQ(bytes[20], 0x05);
    EXPECT_EQ(bytes[21], 0x03);
    // Isometry 6 is 110, and scale -2 is stored as -2 + 16 = 14, which is 01110. Together they
    // make 11001110, or 0xCE.
    EXPECT_EQ(bytes[22], 0xCE);
    EXPECT_EQ(bytes[23], (100 << 1) | 1);  // the best error's top bit
    EXPECT_EQ(bytes[24], 0x00);
    EXPECT_EQ(bytes[25], 0x00);
    EXPECT_EQ(bytes[26], 0x00);
    EXPECT_EQ(bytes[27] & 0xFE, 0x02);  // its last bit, then block 1 begins

    // Bytes 4 to 15 are laid out as in the compressed file.
    CompressedImage set;
    set.width = state.width;
    set.height = state.height;
    set.contrastBits = state.contrastBits;
    set.brightnessBits = state.brightnessBits;
    set.encodingSeconds = state.elapsedSeconds;
    set.arrays = state.arrays;
    platform::MemoryFile compressed;
    WriteCompressed(set, compressed);
    EXPECT_TRUE(std::equal(bytes.begin() + 4, bytes.begin() + 16, compressed.bytes().begin() + 4));
}

TEST(Checkpoint, RefusalsAreSilentAndAllocateNothing) {
    const auto good = Bytes(RandomState(256, 256, 5, 7));
    auto picture = fixtures::NaturalPicture(256, 256);
    CompressedImage set;
    set.width = set.height = 256;
    set.AllocateArrays();
    platform::MemoryFile compressed;
    WriteCompressed(set, compressed);
    auto damaged = [&](std::size_t at, std::uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    std::vector<std::uint8_t> hugeHeader{'T', 'M', 'P', 0};
    RecordHeader header;
    // 65535 pixels a side mean 8192 * 8192 blocks, about 67 million, in a file of 100 bytes. The
    // reader has to notice this before it allocates anything.
    header.width = header.height = 65535;
    PutRecordHeader(hugeHeader, header);
    hugeHeader.resize(100, 0xAB);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // True where the signature is wrong: the file must then stand at its start again, which
        // lets a reader of another format be tried on it. After a matching signature the position
        // is left unchecked.
        bool backAtStart;
    } cases[] = {
        {"fourth byte not 0", damaged(3, 1), true},
        {"signature TMQ", damaged(2, 'Q'), true},
        {"the picture file beside it", fixtures::BmpBytes(picture), true},
        {"a compressed file", compressed.bytes(), true},
        {"empty", {}, true},
        {"contrast nibble 4", damaged(8, 0x04), false},
        {"brightness nibble 2", damaged(8, 0x20), false},
        {"huge size in a small file", hugeHeader, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::MessageRecorder messages;
        ResumeState state;
        platform::MemoryFile file(c.bytes);
        EXPECT_FALSE(ReadCheckpoint(state, file));
        EXPECT_FALSE(state.holdsArrays());
        EXPECT_TRUE(state.bestError.empty());
        EXPECT_TRUE(messages.texts().empty());
        if (c.backAtStart) {
            EXPECT_EQ(file.Position(), 0u);
        }
    }
}

TEST(Checkpoint, EveryTruncationIsRefused) {
    // 1089 blocks of 67 bits are 72963 bits, so the last byte carries just 3 of them. Even the
    // longest cut, 9140 of 9141 bytes, therefore loses data and must be refused.
    const auto bytes = Bytes(RandomState(257, 257, 6, 8));
    fixtures::MessageRecorder messages;
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        ResumeState state;
        ASSERT_FALSE(Read({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)}, state)) << n;
        ASSERT_FALSE(state.holdsArrays());
    }
    EXPECT_TRUE(messages.texts().empty());
}

TEST(Checkpoint, ArraysOfAStateThatNeverReachesATransformSetAreReleased) {
    const auto bytes = Bytes(RandomState(256, 256, 5, 7));
    std::weak_ptr<TransformArrays> watch;
    {
        ResumeState scratch;  // as in the start-up scan
        ASSERT_TRUE(Read(bytes, scratch));
        watch = scratch.arrays;
        // A count of 1 shows that the reader kept no reference of its own, so the end of this
        // scope frees the arrays.
        EXPECT_EQ(watch.use_count(), 1);
    }
    EXPECT_TRUE(watch.expired());
}

TEST(Checkpoint, ArraysSharedByTheDocumentAreReleasedOnceWithIt) {
    const auto bytes = Bytes(RandomState(256, 256, 5, 7));
    std::weak_ptr<TransformArrays> watch;
    {
        auto document = std::make_unique<Document>();
        ASSERT_TRUE(Read(bytes, document->resumeState));
        // What the encoding view does when it prepares the resumed job.
        document->compressedImage.arrays = document->resumeState.arrays;
        watch = document->resumeState.arrays;
        EXPECT_EQ(watch.use_count(), 2);
        // Either holder may let go first; the arrays stay for the other.
        document->resumeState.arrays.reset();
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(document->compressedImage.arrays->size(), 1024u);
    }
    // The compressed image was the last holder, and it went with the document.
    EXPECT_TRUE(watch.expired());
}

TEST(Checkpoint, MissingEntriesAreWrittenAsFreshBlocks) {
    // A state whose arrays were never allocated still writes a whole file that
    // reads back as blocks nothing has been found for yet.
    ResumeState state;
    // Only the size is set. The file is still as long as one with 1024 real records of 63 bits.
    state.width = state.height = 256;
    const auto bytes = Bytes(state);
    ASSERT_EQ(bytes.size(), 8084u);
    ResumeState back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.bestError, std::vector<std::uint32_t>(1024, 4194304u));
    // Scale 0 is not stored as zero bits but with its bias, as 16, so the writer cannot simply
    // fill missing records with zeros.
    EXPECT_EQ(back.arrays->scales, std::vector<std::int8_t>(1024, 0));
}
