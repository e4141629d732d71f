// Names that are not UTF-8: told apart from valid text, and written into
// JSON in the one documented way.

#include <gtest/gtest.h>

#include "cli/Json.h"
#include "platform/Utf8.h"

TEST(Utf8Names, ValidSequencesAndStrayBytes) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"lena.bmp", true},
        {"gr\xc3\xbc\xc3\x9f"
         "e",
         true},                                   // two-byte sequences
        {"\xe2\x82\xac \xf0\x9f\x98\x80", true},  // three and four bytes
        {"caf\xe9.bmp", false},                   // Latin-1
        {"\xc3", false},                          // cut short
        {"\xc0\xaf", false},                      // overlong '/'
        {"\xed\xa0\x80", false},                  // a surrogate
        {"\xf4\x90\x80\x80", false},              // beyond U+10FFFF
        {"\x80", false},                          // stray continuation
    };
    for (const auto& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(Utf8Names, JsonEscapesEachStrayByteAsDcXX) {
    const struct {
        std::string name;
        const char* json;
    } cases[] = {
        {"lena.bmp", "\"lena.bmp\""},
        {"gr\xc3\xbc\xc3\x9f"
         "e.bmp",
         "\"gr\xc3\xbc\xc3\x9f"
         "e.bmp\""},
        {"caf\xe9.bmp", "\"caf\\udce9.bmp\""},
        {"\xff\xfe", "\"\\udcff\\udcfe\""},
        {"\xc3", "\"\\udcc3\""},
        {"tab\there \"q\"", "\"tab\\there \\\"q\\\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::JsonObject::Quote(c.name), c.json);
        EXPECT_TRUE(platform::IsValidUtf8(cli::JsonObject::Quote(c.name))) << "JSON must stay UTF-8";
    }
}
