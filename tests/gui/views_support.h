#pragma once
// What the tests of the picture windows share: a small host in place of the
// main window (an MDI area, the status texts and progress it was given, the
// command refreshes asked for, settings on an in-memory profile), a private
// temporary folder (so checkpoints never reach the user's), documents made
// in code, and waiting while the event loop runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "files/Document.h"
#include "foreign/ForeignPictures.h"
#include "job/OpenFile.h"
#include "platform/Profile.h"
#include "support/Fixtures.h"
#include "support/TempFolder.h"
#include "support/Wait.h"
#include "views/DocumentWindow.h"
#include "views/OpenDocumentWindow.h"
#include "views/ViewHost.h"

namespace views_test {

// Runs the event loop until done() holds or the time is up; done()'s last word.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return fixtures::WaitUntil(done, limit, [] { QApplication::processEvents(); });
}

inline void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A fresh folder as $TMPDIR for the test's life.
class TemporaryFolder {
public:
    TemporaryFolder() : path_(folder_.path().string()) {
        const char* old = std::getenv("TMPDIR");
        if (old) previous_ = old, hadPrevious_ = true;
        ::setenv("TMPDIR", path_.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (hadPrevious_)
            ::setenv("TMPDIR", previous_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    const std::string& path() const { return path_; }
    std::string checkpointFolder() const { return path_ + "/Tessaran"; }

private:
    fixtures::TempFolder folder_{"views-test"};
    std::string path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// What a view sees of the main window, and nothing more.
class FakeViewHost : public ViewHost {
public:
    FakeViewHost() {
        area_.resize(900, 700);
        area_.show();
        area_.activateWindow();
    }
    void SetStatusText(int pane, const QString& text) override { panes.at(static_cast<std::size_t>(pane)) = text; }
    void SetProgress(int percent) override { progress = percent; }
    void UpdateCommandStates() override { ++commandRefreshes; }
    AppSettings& settings() override { return appSettings; }
    platform::Profile& profile() override { return memoryProfile; }
    const PictureLibrary* pictures() const override { return &ForeignPictures(); }
    QMdiArea* mdiArea() const override { return &area_; }
    bool SessionEnding() const override { return sessionEnding; }

    std::array<QString, 3> panes;
    bool sessionEnding = false;  // the program is asked to end: nobody answers
    int progress = 0;
    int commandRefreshes = 0;
    AppSettings appSettings;
    platform::MemoryProfile memoryProfile;

private:
    mutable QMdiArea area_;
};

// Options whose questions on closing answer Discard: a test's windows close
// without a box waiting for a click, and keep nothing.
inline ViewOptions Unasked(ViewOptions options = {}) {
    if (!options.askOnClose) options.askOnClose = [](QWidget*, const CloseQuestion&) { return CloseAnswer::Discard; };
    return options;
}

// The views on a fake host.
class HostFixture : public ::testing::Test {
protected:
    void SetUp() override { Settle(); }
    void TearDown() override {
        host.mdiArea()->closeAllSubWindows();
        Settle();
    }

    template <class View>
    View* Open(OpenKind kind, std::unique_ptr<Document> document, const ViewOptions& options = {}) {
        OpenResult opened;
        opened.kind = kind;
        opened.document = std::move(document);
        QMdiSubWindow* child = OpenDocumentWindowWith(host, std::move(opened), Unasked(options));
        if (!child) return nullptr;
        Settle();
        return dynamic_cast<View*>(static_cast<DocumentWindow*>(child)->view());
    }

    static std::unique_ptr<Document> PictureDocument(RasterImage picture, const std::string& title = "lena.bmp") {
        auto document = std::make_unique<Document>();
        document->rasterImage = std::move(picture);
        document->path = "/pictures/" + title;
        document->title = title;
        return document;
    }

    TemporaryFolder temporary;
    FakeViewHost host;
};

}  // namespace views_test
