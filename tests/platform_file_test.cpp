#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/File.h"
#include "platform/Message.h"

TEST(DiskFile, WritesReadsSeeksAndReportsLength) {
    const auto path = (std::filesystem::temp_directory_path() / "tessaran-file-test.bin").string();
    {
        platform::DiskFile out(path, platform::DiskFile::Mode::Create);
        out.Write("hello world", 11);
        out.Sync();
    }
    platform::DiskFile in(path, platform::DiskFile::Mode::Read);
    EXPECT_EQ(in.Length(), 11u);
    in.Seek(6);
    char buffer[16] = {};
    EXPECT_EQ(in.Read(buffer, 16), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(in.Remaining(), 0u);
    std::remove(path.c_str());
}

TEST(DiskFile, DeviceErrorsNameThePathAndTheReason) {
    try {
        platform::DiskFile missing("/nonexistent-folder/x.bmp", platform::DiskFile::Mode::Read);
        FAIL() << "opened a missing file";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.path(), "/nonexistent-folder/x.bmp");
        EXPECT_NE(e.reason().find("No such file"), std::string::npos) << e.reason();
    }
    EXPECT_THROW(platform::DiskFile(std::filesystem::temp_directory_path().string(), platform::DiskFile::Mode::Read),
                 platform::FileError);
}

TEST(MessageSink, ScopedSinkRecordsAndRestores) {
    std::vector<std::string> outer, inner;
    platform::ScopedMessageSink a([&](const std::string& t, platform::MessageIcon) { outer.push_back(t); });
    {
        platform::ScopedMessageSink b([&](const std::string& t, platform::MessageIcon) { inner.push_back(t); });
        platform::ShowMessage("one");
    }
    platform::ShowMessage("two", platform::MessageIcon::Stop);
    EXPECT_EQ(inner, std::vector<std::string>{"one"});
    EXPECT_EQ(outer, std::vector<std::string>{"two"});
}
