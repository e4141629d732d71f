// Writes the files the end-to-end script opens:
//   app_e2e_fixtures picture FILE.bmp [W H]
//   app_e2e_fixtures compressed FILE.tsi
//   app_e2e_fixtures checkpoint FOLDER NAME [W H [classical]]   (NAME.tmp and NAME.bmp; fast
//   compression unless classical is named)

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/FixtureFiles.h"

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    auto side = [&](int index, int fallback) { return argc > index ? std::atoi(argv[index]) : fallback; };
    if (kind == "picture" && argc >= 3) {
        fixtures::SaveBytes(argv[2], fixtures::PictureBmp(side(3, 256), side(4, 256)));
        return 0;
    }
    if (kind == "compressed" && argc >= 3) {
        fixtures::SaveBytes(argv[2], fixtures::CompressedFileBytes(256, 256));
        return 0;
    }
    if (kind == "checkpoint" && argc >= 4) {
        const bool classical = argc > 6 && std::string(argv[6]) == "classical";
        fixtures::SaveCheckpointPair(argv[2], argv[3], side(4, 256), side(5, 256),
                                     classical ? Method::Classical : Method::Fast);
        return 0;
    }
    std::fputs(
        "usage: app_e2e_fixtures picture FILE [W H] | compressed FILE | checkpoint FOLDER NAME [W H [classical]]\n",
        stderr);
    return 2;
}
