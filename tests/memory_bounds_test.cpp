// No file makes a reader ask for more memory than the file itself could fill,
// plus a small constant: every large allocation is recorded here.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "files/LittleEndian.h"
#include "files/Picture.h"
#include "platform/File.h"
#include "support/Fixtures.h"
#include "support/TiffBuilder.h"

namespace {
// Atomic because operator new may be called from several threads. It is initialised at compile
// time, so allocations made before main can already use it.
std::atomic<std::size_t> largestRequest{0};
}

// The replacements below allocate with malloc, so free is the matching release.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Replaces the global operator for the whole program. The library's default array form calls this
// one, so arrays allocated through it are recorded too.
void* operator new(std::size_t n) {
    std::size_t seen = largestRequest.load();
    // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends either
    // when n is stored or when another thread has stored something at least as large.
    while (n > seen && !largestRequest.compare_exchange_weak(seen, n)) {}
    // malloc may return null for zero bytes, which would look like a failure, while operator new
    // must return a usable pointer; hence the one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<std::uint8_t>;

// The largest single allocation while reading bytes with reader.
template <typename Reader>
std::size_t LargestWhileReading(const Bytes& bytes, Reader reader) {
    // The file and the recorder are built before the reset, so what they allocate is not charged
    // to the reader.
    platform::MemoryFile file(bytes);
    fixtures::MessageRecorder quiet;
    largestRequest = 0;
    reader(file);
    return largestRequest.load();
}

// Lays out a four-byte signature, then width at byte 4, height at byte 6 and the bit counts at
// byte 8, and fills up with zeros to total bytes.
Bytes Header(std::initializer_list<std::uint8_t> signature, std::uint16_t w, std::uint16_t h, std::uint8_t bits,
             std::size_t total) {
    Bytes out(signature);
    PutU16(out, w);
    PutU16(out, h);
    out.push_back(bits);
    out.resize(total, 0);
    return out;
}

}  // namespace

TEST(MemoryBounds, HugeDeclaredSizesInSmallFilesAllocateNothingLarge) {
    constexpr std::size_t kSmallConstant = 64 * 1024;

    // A BMP header declaring 65535 x 65535 pixels of 8 bits, almost 4 GiB, in a file of 100 bytes;
    // even the pixel offset of 1078 lies beyond its end.
    Bytes bmp{'B', 'M'};
    PutU32(bmp, 100);
    PutU32(bmp, 0);
    PutU32(bmp, 1078);
    PutU32(bmp, 40);
    PutU32(bmp, 65535);
    PutU32(bmp, 65535);
    PutU16(bmp, 1);
    PutU16(bmp, 8);
    bmp.resize(100, 0);

    fixtures::TiffBuilder builder;
    // In order: width, height, bits per sample, strip offset and strip byte count. The last one
    // claims almost 4 GiB for a single strip.
    for (auto [tag, value] :
         {std::pair<std::uint16_t, std::uint32_t>{256, 65535}, {257, 65535}, {258, 8}, {273, 200}, {279, 0xFFFFFFFFu}})
        builder.entries.push_back({tag, fixtures::kLong, 1, value});
    Bytes tiff = builder.Finish();
    tiff.resize(100, 0);

    // A TIFF whose strip arrays claim a billion strips.
    Bytes strips = tiff;
    // Skips the 8-byte header, the 2-byte entry count and three 12-byte entries, then 4 bytes into
    // the strip offsets entry to reach its count at byte 50. Setting bytes 50 and 53 turns the
    // count of 1 into 0x3F0000FF, about 1.06 billion.
    strips[8 + 2 + 12 * 3 + 4] = 0xFF;
    strips[8 + 2 + 12 * 3 + 7] = 0x3F;

    // 65535 pixels make 8192 blocks each way, over 67 million in all. The bit counts are in range,
    // so it is not they that get the file refused.
    const Bytes compressed = Header({'F', 'R', 'C', 0}, 65535, 65535, 0x11, 100);
    const Bytes checkpoint = Header({'T', 'M', 'P', 0}, 65535, 65535, 0x11, 100);

    struct Case {
        const char* name;
        const Bytes& bytes;
        // Selects the reader: 0 for pictures, 1 for compressed files, 2 for checkpoints.
        int reader;
    };
    const Case cases[] = {{"bmp", bmp, 0},
                          {"tiff", tiff, 0},
                          {"tiff strips", strips, 0},
                          {"compressed", compressed, 1},
                          {"checkpoint", checkpoint, 2}};
    for (const Case& c : cases) {
        const std::size_t largest = LargestWhileReading(c.bytes, [&](platform::File& f) {
            bool ok = false;
            if (c.reader == 0) {
                RasterImage picture;
                ok = ReadPicture(picture, f);
            } else if (c.reader == 1) {
                CompressedImage set;
                ok = ReadCompressed(set, f);
            } else {
                ResumeState state;
                ok = ReadCheckpoint(state, f);
            }
            EXPECT_FALSE(ok) << c.name;
        });
        // The limit grows with the file: for 100 bytes it is 100 + 65536 = 65636.
        EXPECT_LT(largest, c.bytes.size() + kSmallConstant) << c.name;
    }
}

TEST(MemoryBounds, AWholeFileMayTakeWhatItHolds) {
    // The bound is not a cap on real pictures: a 512 x 512 BMP is read.
    auto picture = fixtures::NaturalPicture(512, 512);
    const Bytes bytes = fixtures::BmpBytes(picture);
    const std::size_t largest = LargestWhileReading(bytes, [](platform::File& f) {
        RasterImage back;
        EXPECT_TRUE(ReadPicture(back, f));
    });
    // The lower bound also shows that the recorder works: the 262144 pixels must appear as one
    // request.
    EXPECT_GE(largest, 512u * 512u);
    EXPECT_LT(largest, bytes.size() + 64 * 1024);
}
