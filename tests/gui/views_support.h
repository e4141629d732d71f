#pragma once
// What the tests of the picture windows share: a main frame on an in-memory
// profile, a private temporary folder (so checkpoints never reach the
// user's), documents made in code, and waiting while the event loop runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "files/Document.h"
#include "files/OpenFile.h"
#include "platform/Profile.h"
#include "shell/MainFrame.h"
#include "support/Fixtures.h"
#include "views/ChildFrame.h"
#include "views/DocumentWindows.h"

namespace views_test {

// Runs the event loop until done() holds or the time is up; done()'s last word.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A fresh folder as $TMPDIR for the test's life.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "views-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        const char* old = std::getenv("TMPDIR");
        if (old) previous_ = old, hadPrevious_ = true;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (hadPrevious_)
            ::setenv("TMPDIR", previous_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string checkpointFolder() const { return path_ + "/Tessaran"; }

private:
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// The main frame as the application shows it, on its own profile.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        frame = std::make_unique<CMainFrame>(profile);
        frame->resize(900, 700);
        frame->CreateProgressBar();
        frame->show();
        frame->activateWindow();
        Settle();
    }
    void TearDown() override {
        frame->mdiArea()->closeAllSubWindows();
        Settle();
        frame.reset();
    }

    template <class View>
    View* Open(OpenKind kind, std::unique_ptr<CFRCDoc> document) {
        OpenResult opened;
        opened.kind = kind;
        opened.document = std::move(document);
        QMdiSubWindow* child = OpenDocumentWindow(*frame, std::move(opened));
        if (!child) return nullptr;
        Settle();
        return dynamic_cast<View*>(static_cast<CChildFrame*>(child)->view());
    }

    static std::unique_ptr<CFRCDoc> PictureDocument(RasterImage picture, const std::string& title = "lena.bmp") {
        auto document = std::make_unique<CFRCDoc>();
        document->rasterImage = std::move(picture);
        document->path = "/pictures/" + title;
        document->title = title;
        return document;
    }

    platform::MemoryProfile profile;
    TemporaryFolder temporary;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace views_test
