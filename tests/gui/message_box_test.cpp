// The application's message sink: a message box with the exclamation or the
// stop icon, shown on the user-interface thread whoever asks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/Message.h"
#include "platform/qt/MessageBoxSink.h"

namespace {

// What one box showed, copied while it was still open, so the tests can look at it after the box
// has gone.
struct SeenBox {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool onGuiThread = false;
};

// Closes every box as soon as it is up, noting what it showed.
class BoxCloser {
public:
    BoxCloser() {
        // A modal box runs its own event loop, which keeps delivering this timer while ShowMessage
        // is blocked.
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // The cast gives null when no modal widget is up or when it is not a message box; that
            // tick then does nothing.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.push_back({box->text(), box->icon(), QThread::currentThread() == qApp->thread()});
                // Ends the box's loop and lets ShowMessage return, so the record has to be made
                // before it.
                box->accept();
            }
        });
        timer.start();
    }
    QTimer timer;
    std::vector<SeenBox> seen;
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { platform::InstallMessageBoxSink(); }
    // An empty sink takes the message boxes out again, so later tests do not inherit them.
    void TearDown() override { platform::SetMessageSink({}); }
};

TEST_F(MessageBoxTest, ShowsTheTextWithItsIcon) {
    // Made before the first message, since without it the box would stay open and the test would
    // hang.
    BoxCloser closer;
    platform::ShowMessage("Read error", platform::MessageIcon::Exclamation);
    platform::ShowMessage("Service unknown for notes.txt", platform::MessageIcon::Stop);
    ASSERT_EQ(closer.seen.size(), 2u);
    EXPECT_EQ(closer.seen[0].text, QStringLiteral("Read error"));
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(closer.seen[1].text, QStringLiteral("Service unknown for notes.txt"));
    EXPECT_EQ(closer.seen[1].icon, QMessageBox::Critical);
}

TEST_F(MessageBoxTest, AWorkerWaitsForTheBoxOnTheUserInterfaceThread) {
    BoxCloser closer;
    // Written by the worker and read by this thread's timer, hence atomic.
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        platform::ShowMessage("Write error", platform::MessageIcon::Stop);
        returned = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (returned) loop.quit();
    });
    poll.start(5);
    // This thread has to keep handling events while the worker waits for its box. Joining at this
    // point instead would leave each waiting for the other.
    loop.exec();
    worker.join();
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, QStringLiteral("Write error"));
    EXPECT_TRUE(closer.seen[0].onGuiThread);
}

}  // namespace
