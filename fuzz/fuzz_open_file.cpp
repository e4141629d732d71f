// The opening decision on a file and, for checkpoints, the picture beside it:
// the input is split at its first "||" into the opened file and the picture.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzCommon.h"
#include "job/OpenFile.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/tessaran-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessages();
    std::size_t cut = size;
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (data[i] == '|' && data[i + 1] == '|') {
            cut = i;
            break;
        }
    const std::string job = Folder() + "/job.x.tmp", picture = Folder() + "/job.bmp";
    Put(job, data, cut);
    if (cut + 2 <= size)
        Put(picture, data + cut + 2, size - cut - 2);
    else
        std::remove(picture.c_str());
    try {
        OpenResult result = OpenFile(job);
        if (result.kind == OpenKind::Picture || result.kind == OpenKind::Checkpoint)
            if (!result.document->rasterImage.complete()) __builtin_trap();
    } catch (const std::exception&) {}
    return 0;
}
