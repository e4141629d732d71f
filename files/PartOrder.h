#pragma once
// The checks every merge of parts makes before it writes anything, the same
// for the fixed grid's parts and the adaptive partition's: each part reads
// whole, all are of one split, one picture and one setting, each of 1..N is
// given once, and their rows put together make the picture their headers
// name. The refusal begins with the name of the part at fault.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/EncodingPart.h"

// read(bytes, why) gives a part (index, count, settings with width, height
// and pictureCrc, rows) or none with why set; describe(settings) names a
// setting. On success ordered holds the parts by index, picture the rows
// they carry, and the string is empty.
template <class Part, class Read, class Describe>
std::string OrderParts(const std::vector<NamedPart>& named, const Read& read, const Describe& describe,
                       std::vector<Part>& ordered, std::vector<std::uint8_t>& picture) {
    if (named.empty()) return "no parts given";
    std::vector<Part> parts;
    std::vector<int> byIndex;
    for (const NamedPart& file : named) {
        std::string why;
        std::optional<Part> part = read(file.bytes, why);
        if (!part) return file.name + ": " + why;
        if (!parts.empty()) {
            const Part& first = parts.front();
            if (part->count != first.count)
                return file.name + ": part " + std::to_string(part->index + 1) + " of " + std::to_string(part->count) +
                       ", but " + named.front().name + " is one of " + std::to_string(first.count);
            if (!(part->settings == first.settings)) {
                const bool samePicture = part->settings.width == first.settings.width &&
                                         part->settings.height == first.settings.height &&
                                         part->settings.pictureCrc == first.settings.pictureCrc;
                return file.name + ": " +
                       (samePicture ? "other settings (" + describe(part->settings) + ") than " + named.front().name +
                                          " (" + describe(first.settings) + ")"
                                    : "a part of another picture than " + named.front().name);
            }
        } else {
            byIndex.assign(static_cast<std::size_t>(part->count), -1);
        }
        int& slot = byIndex[static_cast<std::size_t>(part->index)];
        if (slot >= 0)
            return file.name + ": part " + std::to_string(part->index + 1) + " of " + std::to_string(part->count) +
                   " is given twice (also as " + named[static_cast<std::size_t>(slot)].name + ")";
        slot = static_cast<int>(parts.size());
        parts.push_back(std::move(*part));
    }
    const int count = parts.front().count;
    for (int i = 0; i < count; ++i)
        if (byIndex[static_cast<std::size_t>(i)] < 0)
            return "part " + std::to_string(i + 1) + " of " + std::to_string(count) + " is missing";

    ordered.clear();
    for (int i = 0; i < count; ++i)
        ordered.push_back(std::move(parts[static_cast<std::size_t>(byIndex[static_cast<std::size_t>(i)])]));
    const auto& s = ordered.front().settings;
    picture.clear();
    picture.reserve(static_cast<std::size_t>(s.width) * s.height);
    for (const Part& part : ordered) picture.insert(picture.end(), part.rows.begin(), part.rows.end());
    if (PictureCrc(picture.data(), picture.size()) != s.pictureCrc)
        // Every part is whole and they agree on the picture's CRC, so one of
        // them carries rows of another picture under the same header.
        return "the parts' rows do not make the picture their headers name (" + named.front().name + " and the rest)";
    return {};
}
