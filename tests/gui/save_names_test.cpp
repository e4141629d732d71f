// The name Save As offers and the suffix it makes sure of.

#include <gtest/gtest.h>

#include "views/SaveNames.h"

namespace {

TEST(SaveNames, TheFiltersSuffix) {
    // Where a filter lists several patterns the first one counts, so "*.bmp *.tif" gives bmp. A
    // wildcard suffix, a bare star and an empty filter all give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"Tessaran Images (*.tsi)", "tsi"},
        {"Image Files (*.bmp)", "bmp"},
        {"Image Files (*.bmp *.tif)", "bmp"},
        {"PNG Pictures (*.png)", "png"},
        {"All Formats (*.*)", ""},
        {"All Formats (*)", ""},
        {"", ""},
    };
    for (const auto& [filter, suffix] : cases) EXPECT_EQ(FilterSuffix(QString::fromLatin1(filter)), suffix) << filter;
}

TEST(SaveNames, ASuffixIsAddedOnlyToANameWithout) {
    // An existing suffix is kept in its own case, and even when it belongs to another format. An
    // empty suffix adds nothing, and an empty name stays empty instead of turning into ".tsi".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/me/out", "tsi", "/home/me/out.tsi"},
        {"/home/me/out.tsi", "tsi", "/home/me/out.tsi"},
        {"/home/me/out.TSI", "tsi", "/home/me/out.TSI"},
        {"/home/me/out.png", "bmp", "/home/me/out.png"},                // the name asks for another format
        {"/home/my.pictures/out", "tsi", "/home/my.pictures/out.tsi"},  // a dot in a folder is no suffix
        {"/home/me/out", "", "/home/me/out"},
        {"", "tsi", ""},
    };
    for (const auto& [name, suffix, expected] : cases)
        EXPECT_EQ(WithSuffix(QString::fromLatin1(name), QString::fromLatin1(suffix)), QString::fromLatin1(expected))
            << name;
}

TEST(SaveNames, ThePicturesNameWithTheSuffixBesideIt) {
    EXPECT_EQ(SuggestedSaveName("/pictures/lena.bmp", "lena.bmp", "tsi"), QStringLiteral("/pictures/lena.tsi"));
    // The name is cut at its first dot, not its last: my.photo.bmp becomes my.tsi and not
    // my.photo.tsi.
    EXPECT_EQ(SuggestedSaveName("/pictures/my.photo.bmp", "my.photo.bmp", "tsi"), QStringLiteral("/pictures/my.tsi"));
    EXPECT_EQ(SuggestedSaveName("/pictures/scan", "scan", "tsi"), QStringLiteral("/pictures/scan.tsi"));
    EXPECT_EQ(SuggestedSaveName("", "lena.bmp", "tsi"), QStringLiteral("lena.tsi"));
    // A job from the private checkpoint folder: the name alone.
    EXPECT_EQ(SuggestedSaveName("/no/such/Tessaran/lena.tmp", "lena.tmp", "tsi", "/no/such/Tessaran"),
              QStringLiteral("lena.tsi"));
    // The same checkpoint folder is passed, but the picture lies in a sibling of it, so its own
    // folder is kept in the suggestion.
    EXPECT_EQ(SuggestedSaveName("/no/such/pictures/lena.tmp", "lena.tmp", "tsi", "/no/such/Tessaran"),
              QStringLiteral("/no/such/pictures/lena.tsi"));
}

}  // namespace
