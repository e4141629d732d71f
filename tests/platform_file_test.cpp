/*
 * Checks file access and message delivery against the real system. DiskFile is taken through
 * writing, seeking and reading, then through paths it must refuse, where the FileError has to
 * carry the path as given and a reason that a user can understand. The message sinks are checked
 * for nesting: the one installed last receives what ShowMessage is given, and the one before it
 * takes over when that scope ends.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>

#include "platform/File.h"
#include "platform/Message.h"

TEST(DiskFile, WritesReadsSeeksAndReportsLength) {
    const auto path = (std::filesystem::temp_directory_path() / "tessaran-file-test.bin").string();
    {
        // The inner scope closes the file before it is opened again for reading.
        platform::DiskFile out(path, platform::DiskFile::Mode::Create);
        out.Write("hello world", 11);
        out.Sync();
    }
    platform::DiskFile in(path, platform::DiskFile::Mode::Read);
    EXPECT_EQ(in.Length(), 11u);
    in.Seek(6);
    char buffer[16] = {};
    // Asks for 16 bytes where 11 - 6 = 5 are left: a short read returns the count and is no error.
    // The buffer was zeroed, which supplies the terminator for the string comparison below.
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
        // The reason includes the system's own text for a missing file, not just a general
        // failure.
        EXPECT_NE(e.reason().find("No such file"), std::string::npos) << e.reason();
    }
    // On POSIX a plain open of a folder for reading succeeds, so DiskFile has to check for it.
    EXPECT_THROW(platform::DiskFile(std::filesystem::temp_directory_path().string(), platform::DiskFile::Mode::Read),
                 platform::FileError);
}

// Nothing but a regular file is read, and nothing blocks on the way: a FIFO
// with no writer would hold a plain open() for ever.
TEST(DiskFile, SpecialFilesAreRefusedWithoutBlocking) {
    // The process id keeps test runs side by side apart; removing the folder first clears what an
    // earlier process with the same id may have left, which would make mkfifo fail.
    const auto folder = std::filesystem::temp_directory_path() / ("tessaran-special-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "pipe.bmp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = (folder / "sock.bmp").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding is what creates the socket's entry in the file system; nothing needs to listen or
    // connect for the check.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Each reason is a word that must occur in the error text, so the rest of the wording may
    // change.
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {fifo, "FIFO"},
        {socketPath, "socket"},
        {"/dev/zero", "device"},
        {folder.string(), "folder"},
    };
    for (const auto& c : cases) {
        try {
            platform::DiskFile file(c.path, platform::DiskFile::Mode::Read);
            ADD_FAILURE() << c.path << " was opened";
        } catch (const platform::FileError& e) {
            EXPECT_EQ(e.path(), c.path);
            EXPECT_NE(e.reason().find(c.reason), std::string::npos) << e.reason();
        }
    }
    ::close(listener);
    std::filesystem::remove_all(folder);
}

TEST(MessageSink, ScopedSinkRecordsAndRestores) {
    std::vector<std::string> outer, inner;
    platform::ScopedMessageSink a([&](const std::string& t, platform::MessageIcon) { outer.push_back(t); });
    {
        // While b exists it takes the messages alone: "one" must not reach outer as well.
        platform::ScopedMessageSink b([&](const std::string& t, platform::MessageIcon) { inner.push_back(t); });
        platform::ShowMessage("one");
    }
    // The inner sink is gone by now, so this message shows that its destructor put the outer one
    // back.
    platform::ShowMessage("two", platform::MessageIcon::Stop);
    EXPECT_EQ(inner, std::vector<std::string>{"one"});
    EXPECT_EQ(outer, std::vector<std::string>{"two"});
}
