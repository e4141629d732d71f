#pragma once
// Files of the three kinds the application opens, made in code, for the
// readers' and the application's tests and the end-to-end script's fixture
// tool.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codec/CompressedImage.h"
#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "files/ResumeState.h"
#include "platform/File.h"
#include "support/Fixtures.h"

namespace fixtures {

inline void SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> PictureBmp(int width, int height, unsigned seed = 1) {
    RasterImage picture = NaturalPicture(width, height, seed);
    return BmpBytes(picture);
}

inline std::vector<std::uint8_t> CompressedFileBytes(int width, int height) {
    CompressedImage set;
    set.width = static_cast<std::uint16_t>(width);
    set.height = static_cast<std::uint16_t>(height);
    set.AllocateArrays();
    set.arrays->domainX[1] = 17;  // one map away from the origin, so a reader that drops the maps shows
    set.encodingSeconds = 3;
    set.meanSquaredError = 42;
    platform::MemoryFile file;
    WriteCompressed(set, file);
    return file.bytes();
}

// A job a quarter done, as an encoding window leaves it.
inline std::vector<std::uint8_t> CheckpointBytes(int width, int height, Method method = Method::Fast) {
    ResumeState state;
    state.width = static_cast<std::uint16_t>(width);
    state.height = static_cast<std::uint16_t>(height);
    state.arrays = std::make_shared<TransformArrays>(state.blockCount());
    state.bestError.assign(state.blockCount(), 0xFFFFFFFFu);
    state.resumeRow = static_cast<std::uint16_t>(height / 4);
    state.method = method;
    platform::MemoryFile file;
    WriteCheckpoint(state, file);
    return file.bytes();
}

// A checkpoint pair, NAME.tmp and NAME.bmp, in folder.
inline std::string SaveCheckpointPair(const std::string& folder, const std::string& name, int width = 256,
                                      int height = 256, Method method = Method::Fast) {
    const std::string job = folder + "/" + name + ".tmp";
    SaveBytes(job, CheckpointBytes(width, height, method));
    SaveBytes(folder + "/" + name + ".bmp", PictureBmp(width, height));
    return job;
}

}  // namespace fixtures
