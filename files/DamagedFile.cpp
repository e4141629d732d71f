/*
 * Finds why a file with one of two known signatures does not read, and puts the reason into words.
 * DescribeDamage chooses the check by the first four bytes and hands on the length counted from
 * its starting position. CompressedDamage and CheckpointDamage then go the same way: enough bytes
 * for the head, header fields in range, enough bytes for the body the header implies. The first
 * check that fails supplies the text, and later ones are not reached.
 */
#include "files/DamagedFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/BlockRecords.h"
#include "files/LittleEndian.h"
#include "files/RasterImage.h"
#include "platform/File.h"

namespace {

constexpr std::uint8_t kCompressedSignature[4] = {'F', 'R', 'C', 0};
constexpr std::uint8_t kCheckpointSignature[4] = {'T', 'M', 'P', 0};
constexpr std::size_t kCompressedHead = 4 + kRecordHeaderBytes;  // signature and header
constexpr std::size_t kCheckpointHead = 20;                      // and row, method, padding
constexpr std::size_t kTrailerBytes = 2;

std::string Number(std::uint64_t n) { return std::to_string(n); }

std::string Truncated(const char* kind, std::uint64_t length, std::uint64_t needed, const std::string& what) {
    return std::string("it is a ") + kind + " truncated at byte " + Number(length) + "; " + what + " needs " +
           Number(needed) + " bytes";
}

// The header fields both formats share, at bytes 4 to 15; empty when they are
// in range.
std::string HeaderDamage(const char* kind, const std::uint8_t* head, bool pictureSized) {
    // The low four bits hold the contrast bits less 5, the high four the brightness bits less 7.
    // 0x13 gives 8 and 8 and passes; 0x24 gives 9 and 9 and is reported.
    const int bitCounts = head[8];
    const int contrastNibble = bitCounts & 0x0F;
    const int brightnessNibble = bitCounts >> 4;
    if (contrastNibble > 3 || brightnessNibble > 1) {
        // One byte prints as four characters, such as 0x24, and the terminator, so eight are
        // enough.
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", bitCounts);
        return std::string("it is a ") + kind + " whose bit counts (byte 8, " + byte +
               ") are out of range: " + Number(contrastNibble + 5) + " contrast and " + Number(brightnessNibble + 7) +
               " brightness bits, where the format allows 5 to 8 and 7 to 8";
    }
    // Checkpoints come with false here, so their sides are not judged.
    if (pictureSized) {
        const std::uint16_t width = GetU16(head + 4);
        const std::uint16_t height = GetU16(head + 6);
        const int least = kMinimumPictureSide;
        if (width < least)
            return std::string("it is a ") + kind + " whose width (byte 4) is " + Number(width) +
                   ", out of range: the least is " + Number(least);
        if (height < least)
            return std::string("it is a ") + kind + " whose height (byte 6) is " + Number(height) +
                   ", out of range: the least is " + Number(least);
    }
    return {};
}

std::string CompressedDamage(platform::File& file, std::uint64_t length) {
    const char* kind = "Tessaran image (.tsi)";
    std::uint8_t head[kCompressedHead];
    if (length < sizeof head) return Truncated(kind, length, sizeof head, "its header");
    // Reached when the read yields fewer bytes than the length promised; the position after it
    // tells where the data stopped.
    if (file.Read(head, sizeof head) < sizeof head) return Truncated(kind, file.Position(), sizeof head, "its header");
    // Must come before the layout, which is built from these bit counts.
    if (std::string damage = HeaderDamage(kind, head, true); !damage.empty()) return damage;
    RecordHeader header;
    ParseRecordHeader(head + 4, header);
    const RecordLayout layout(header.width, header.height, header.contrastBits, header.brightnessBits, false);
    // Summed in 64 bits. Only missing bytes count as damage: a file longer than this passes.
    const std::uint64_t needed =
        sizeof head + layout.BodyBytes(BlockCount(header.width, header.height)) + kTrailerBytes;
    if (length < needed)
        return Truncated(kind, length, needed,
                         "its " + Number(header.width) + " x " + Number(header.height) + " picture");
    return {};
}

std::string CheckpointDamage(platform::File& file, std::uint64_t length) {
    const char* kind = "Tessaran checkpoint (job file)";
    std::uint8_t head[kCheckpointHead];
    if (length < sizeof head) return Truncated(kind, length, sizeof head, "its header");
    if (file.Read(head, sizeof head) < sizeof head) return Truncated(kind, file.Position(), sizeof head, "its header");
    if (std::string damage = HeaderDamage(kind, head, false); !damage.empty()) return damage;
    RecordHeader header;
    ParseRecordHeader(head + 4, header);
    // The last argument is true for a checkpoint's records and false for a compressed file's; the
    // body size depends on the right one. No trailer is added to the sum below.
    const RecordLayout layout(header.width, header.height, header.contrastBits, header.brightnessBits, true);
    const std::uint64_t needed = sizeof head + layout.BodyBytes(BlockCount(header.width, header.height));
    if (length < needed)
        return Truncated(kind, length, needed,
                         "the job of a " + Number(header.width) + " x " + Number(header.height) + " picture");
    return {};
}

}  // namespace

std::string DescribeDamage(platform::File& file) {
    const std::uint64_t start = file.Position();
    const std::uint64_t length = file.Length() - start;
    std::uint8_t signature[4] = {};
    std::string damage;
    if (file.Read(signature, sizeof signature) == sizeof signature) {
        // The checks read the head from the signature on, so the four bytes just read are given
        // back first.
        file.Seek(start);
        if (std::memcmp(signature, kCompressedSignature, 4) == 0)
            damage = CompressedDamage(file, length);
        else if (std::memcmp(signature, kCheckpointSignature, 4) == 0)
            damage = CheckpointDamage(file, length);
    }
    // Also undoes a signature read that came up short, in which case damage is still empty.
    file.Seek(start);
    return damage;
}

// Adds the closing full stop, which the damage texts leave out.
std::string DamagedFileMessage(const std::string& name, const std::string& damage) {
    return name + " is damaged: " + damage + ".";
}
