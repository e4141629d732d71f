#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codec/BlockClass.h"

namespace {

// A block of runs: {count, value}, filled in order.
std::vector<std::uint8_t> Block(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<std::uint8_t> block;
    for (const auto& [count, value] : runs) block.insert(block.end(), count, static_cast<std::uint8_t>(value));
    block.resize(64, 0);
    return block;
}

struct Case {
    std::string name;
    std::vector<std::uint8_t> block;
    int expected;
};

TEST(ClassifyBlock, HistogramShapes) {
    std::vector<std::uint8_t> ramp(64);
    for (int p = 0; p < 64; ++p) ramp[p] = static_cast<std::uint8_t>(p);
    std::vector<std::uint8_t> wideRamp(64);  // 0, 4, 8, ..., 252: one pixel in every bin
    for (int p = 0; p < 64; ++p) wideRamp[p] = static_cast<std::uint8_t>(4 * p);

    const std::vector<Case> cases = {
        {"flat", Block({{64, 117}}), 0},
        {"flat black", Block({{64, 0}}), 0},
        {"flat white", Block({{64, 255}}), 0},
        {"ramp of 16 bins", ramp, 0},
        {"one pixel per bin", wideRamp, 0},
        {"32 and 32", Block({{32, 0}, {32, 200}}), 1},
        {"56 and 8", Block({{56, 0}, {8, 200}}), 1},
        {"57 and 7", Block({{57, 0}, {7, 200}}), 1},
        {"58 and 6", Block({{58, 0}, {6, 200}}), 2},
        {"60 and 4", Block({{60, 0}, {4, 200}}), 2},
        {"63 and 1 at the top bin", Block({{63, 0}, {1, 255}}), 2},
        // The 24s (bin 6) lie strictly below both neighbours: a valley that
        // belongs to no hill, leaving hills of 10 and 52.
        {"valley between 10 and 52", Block({{10, 20}, {2, 24}, {52, 28}}), 1},
        // Adjacent bins 0 and 1 form one hill with all 64 pixels.
        {"two adjacent bins", Block({{40, 0}, {24, 4}}), 0},
        {"three hills", Block({{30, 0}, {20, 100}, {14, 200}}), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyBlock(c.block.data()), c.expected) << c.name;
}

}  // namespace
