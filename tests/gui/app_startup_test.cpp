// The application object on the offscreen platform: the start-up sequence,
// the files it opens and how, the resume scan, dropped files, requests of a
// later copy, and the commands New, Open and Help Topics.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <future>

#include "app_fakes.h"
#include "generated/Version.h"
#include "job/QuadtreeEncodingJob.h"
#include "platform/Folders.h"
#include "platform/Profile.h"
#include "platform/qt/LocalPath.h"
#include "shell/SingleInstance.h"
#include "support/FixtureFiles.h"
#include "support/Fixtures.h"
#include "support/Wait.h"
#include "views/AppSettings.h"

namespace {

using appfakes::OpenedWindow;

// Starts an application object against an in-memory profile and private folders, and checks what
// it opened, said and stored. The usual path is: write the input files, choose settings if needed,
// call Start, then read opened for the windows and messages for the boxes. The opener is replaced
// by one that records its calls, so a test sees the kind, title and path chosen for a file.
// Profile and opened belong to the fixture and outlive any one application, so settings must be
// saved before Start, and tests that start several applications clear opened in between.
class AppStartUp : public ::testing::Test {
protected:
    // The options tie an application to the fixture: its windows are recorded in opened, and its
    // server name comes from the private folders, where a test can build a second copy under the
    // same name.
    Application::Options Options() {
        Application::Options options;
        options.openWindow = appfakes::RecordingOpener(opened);
        options.serverName = folders.serverName();
        options.registerWithDesktop = false;
        options.helpFolder = folders.path(QStringLiteral("help"));
        options.helpOpener.clear();  // the desktop's own way, which the tests catch
        return options;
    }
    // Returns the application even when InitInstance gives false, so that tests of a failed start
    // can still look at handedOver and the main window. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<Application> Start(const QStringList& arguments, bool expected = true) {
        auto app = std::make_unique<Application>(profile, Options());
        EXPECT_EQ(app->InitInstance(arguments), expected);
        return app;
    }
    // Writes to the profile that Start hands to the application, so it has to run first. Settings
    // not named here are saved with the values a fresh AppSettings has.
    void ChooseSettings(int startIcon, int resume) {
        AppSettings settings;
        settings.startIcon = startIcon;
        settings.resume = resume;
        SaveSettings(profile, settings);
    }
    // When there is no folder the failure is recorded and an empty string comes back; the test
    // goes on, because this helper cannot stop it.
    std::string CheckpointFolder() {
        const auto folder = platform::CheckpointFolder();
        EXPECT_TRUE(folder.has_value());
        return folder.value_or("");
    }
    int WindowCount(Application& app) { return static_cast<int>(app.mainWindow()->mdiArea()->subWindowList().size()); }

    // Declared first, so it is built before the other members and destroyed after them.
    appfakes::PrivateFolders folders;
    platform::MemoryProfile profile;
    fixtures::MessageRecorder messages;
    std::shared_ptr<std::vector<OpenedWindow>> opened = std::make_shared<std::vector<OpenedWindow>>();
};

TEST_F(AppStartUp, WithoutAFileShowsTheEmptyMainWindowAfterWritingTheDefaults) {
    auto app = Start({});
    ASSERT_NE(app->mainWindow(), nullptr);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    // The version macro is joined to the text as a neighbouring literal at compile time, so it has
    // to be a string literal itself.
    EXPECT_EQ(app->mainWindow()->windowTitle(), QStringLiteral("Tessaran " TESSARAN_VERSION));
    EXPECT_NE(app->mainWindow()->progressBar(), nullptr);
    EXPECT_EQ(WindowCount(*app), 0);
    EXPECT_TRUE(messages.messages().empty());
    // The profile starts empty, so a key listed in kSettingKeys whose default is not written at
    // start-up fails here, and the message names it.
    for (const SettingKey& key : kSettingKeys) EXPECT_TRUE(profile.Contains(key.section, key.key)) << key.key;
}

TEST_F(AppStartUp, CommandLineFileOpensInTheWindowOfItsContent) {
    fixtures::SaveBytes(folders.file("lena.bmp"), fixtures::PictureBmp(256, 256));
    fixtures::SaveBytes(folders.file("lena.tsi"), fixtures::CompressedFileBytes(256, 256));
    // The content decides, never the name.
    fixtures::SaveBytes(folders.file("disguised.bmp"), fixtures::CompressedFileBytes(256, 256));
    const std::string job = fixtures::SaveCheckpointPair(folders.file("jobs"), "my.photo");
    // The job's own name contains a dot, so this picture matches my.photo only up to the first dot
    // and lies beside the real pair.
    fixtures::SaveBytes(folders.file("jobs/my.bmp"), fixtures::PictureBmp(256, 256));
    // A picture of another program, named for nothing in particular.
    QImage colour(300, 256, QImage::Format_RGB32);
    colour.fill(qRgb(200, 40, 10));
    // The format is given explicitly because Qt would otherwise pick it from the suffix, and .dat
    // names none.
    ASSERT_TRUE(colour.save(QString::fromStdString(folders.file("photo.dat")), "png"));

    const struct {
        std::string path;
        OpenKind kind;
        std::string title;
    } cases[] = {
        {folders.file("lena.bmp"), OpenKind::Picture, "lena.bmp"},
        {folders.file("lena.tsi"), OpenKind::Compressed, "lena.tsi"},
        {folders.file("disguised.bmp"), OpenKind::Compressed, "disguised.bmp"},
        {job, OpenKind::Checkpoint, "my.photo.tmp"},
        {folders.file("photo.dat"), OpenKind::Picture, "photo.dat"},
    };
    for (const auto& c : cases) {
        // The list is shared by the applications of this loop; without clearing it the second case
        // would count two windows. Each application is destroyed at the end of its pass, before
        // the next one starts under the same server name.
        opened->clear();
        auto app = Start({QString::fromStdString(c.path)});
        ASSERT_EQ(opened->size(), 1u) << c.path;
        EXPECT_EQ(opened->front().kind, c.kind) << c.path;
        EXPECT_EQ(opened->front().title, c.title);
        EXPECT_EQ(opened->front().path, c.path);
        // For an empty list value(0) gives a null pointer, which the next line reports; indexing
        // the list would be out of range.
        QMdiSubWindow* window = app->mainWindow()->mdiArea()->subWindowList().value(0);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), QString::fromStdString(c.title));
        EXPECT_TRUE(app->mainWindow()->isVisible());
        EXPECT_TRUE(messages.messages().empty());
    }
}

// Any name the system accepts opens, given as the system gives its bytes.
TEST_F(AppStartUp, FileNamesThatAreNotUtf8OpenFromTheCommandLine) {
    const std::string path = folders.file("gr\xfc\xdf \xff.bmp");
    fixtures::SaveBytes(path, fixtures::PictureBmp(256, 256));
    // The byte 0xff never occurs in UTF-8, and QString::fromStdString would replace such bytes.
    // PathToQString is used so that the name survives, and the comparison below is made on the
    // original bytes.
    auto app = Start({platform::qt::PathToQString(path)});
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_EQ(opened->front().path, path);
    EXPECT_EQ(opened->front().kind, OpenKind::Picture);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(AppStartUp, DefaultsAreWrittenBeforeTheCommandLineFileOpens) {
    fixtures::SaveBytes(folders.file("lena.tsi"), fixtures::CompressedFileBytes(256, 256));
    Application::Options options = Options();
    // Sampled inside the opener, because after InitInstance the defaults would be there whichever
    // step had come first.
    bool settingsThere = false;
    // The recorder is copied into the lambda before the assignment replaces options.openWindow, so
    // the call reaches the recorder and not the lambda itself. The parameter opened hides the
    // fixture's list inside the body.
    options.openWindow = [&, record = options.openWindow](MainWindow& frame, OpenResult opened) {
        settingsThere = profile.Contains("Settings", "Image size") && frame.settings().imageSize == ImageSize::Original;
        return record(frame, std::move(opened));
    };
    Application app(profile, std::move(options));
    ASSERT_TRUE(app.InitInstance({QString::fromStdString(folders.file("lena.tsi"))}));
    // Shows that the opener ran, so a false settingsThere can only mean a wrong order or wrong
    // settings.
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_TRUE(settingsThere);
}

TEST_F(AppStartUp, FileOfNoKindIsNamedAndEndsTheApplication) {
    fixtures::SaveBytes(folders.file("notes.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
    auto app = Start({QString::fromStdString(folders.file("notes.txt"))}, false);
    // InitInstance also returned false here, and handedOver tells the reason apart: the file was
    // refused, not passed to a copy already running.
    EXPECT_FALSE(app->handedOver());
    EXPECT_TRUE(opened->empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].first, "Service unknown for notes.txt");
    EXPECT_EQ(messages.messages()[0].second, platform::MessageIcon::Stop);
    // The window object exists even after a failed start, but it is not shown.
    EXPECT_FALSE(app->mainWindow()->isVisible());
}

TEST_F(AppStartUp, FileThatCannotBeOpenedShowsTheFileErrorAndEndsTheApplication) {
    const std::string missing = folders.file("gone.bmp");
    auto app = Start({QString::fromStdString(missing)}, false);
    ASSERT_EQ(messages.texts().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the path and a colon.
    EXPECT_EQ(messages.texts()[0].rfind(missing + ": ", 0), 0u) << messages.texts()[0];
    // The 2 stands for the colon and the space. Only the presence of a reason is checked, not its
    // wording.
    EXPECT_GT(messages.texts()[0].size(), missing.size() + 2) << "the reason follows the path";
    EXPECT_EQ(messages.messages()[0].second, platform::MessageIcon::Stop);
}

TEST_F(AppStartUp, CheckpointWithoutItsPictureEndsTheApplicationSilently) {
    const std::string job = folders.file("alone.tmp");
    // The checkpoint has no alone.bmp beside it. Unlike the file of no kind above, it ends the
    // start without any message.
    fixtures::SaveBytes(job, fixtures::CheckpointBytes(256, 256));
    auto app = Start({QString::fromStdString(job)}, false);
    EXPECT_TRUE(messages.messages().empty());
    EXPECT_TRUE(opened->empty());
}

TEST_F(AppStartUp, ResumeOpensEveryCheckpointOfTheFolderAndSkipsTheRestSilently) {
    ChooseSettings(0, 1);
    const std::string folder = CheckpointFolder();
    const std::string a = fixtures::SaveCheckpointPair(folder, "lena");
    const std::string b = fixtures::SaveCheckpointPair(folder, "boat", 512, 256);
    // Without its picture, with a picture of another size, read-only.
    fixtures::SaveBytes(folder + "/orphan.tmp", fixtures::CheckpointBytes(256, 256));
    // The checkpoint is for a width of 256 and the picture is 320 wide, so the two do not belong
    // together although their names match.
    fixtures::SaveBytes(folder + "/resized.tmp", fixtures::CheckpointBytes(256, 256));
    fixtures::SaveBytes(folder + "/resized.bmp", fixtures::PictureBmp(320, 256));
    // This pair is complete, so only the mode set next keeps it out of the expected list. Mode
    // bits bind ordinary users; root may write regardless of them.
    const std::string locked = fixtures::SaveCheckpointPair(folder, "locked");
    ::chmod(locked.c_str(), 0444);
    // A name that is not UTF-8 (Latin-1 "cafe" with an acute e) opens too.
    const std::string latin = fixtures::SaveCheckpointPair(folder, "caf\xe9");
    // A FIFO where the picture should be, or where a checkpoint would be:
    // skipped without a word, and nothing waits for a writer.
    fixtures::SaveBytes(folder + "/piped.tmp", fixtures::CheckpointBytes(256, 256));
    // A plain open of a FIFO for reading blocks until something opens it for writing, so a scan
    // that did so would hang this test rather than fail it.
    ASSERT_EQ(::mkfifo((folder + "/piped.bmp").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder + "/fifo.tmp").c_str(), 0600), 0);
    // A quadtree job's checkpoint, its picture inside.
    const std::string tree = folder + "/tree.tmp";
    // No tree.bmp is written, yet this one opens, while orphan.tmp without its picture is skipped.
    fixtures::SaveBytes(tree, QuadtreeCheckpointBytes(FreshQuadtreeJob(fixtures::NaturalPicture(256, 256), {})));

    auto app = Start({});
    // Nine names end in .tmp. The two plain pairs, the Latin-1 one and the quadtree job open;
    // orphan, resized, locked, piped and fifo are skipped.
    ASSERT_EQ(opened->size(), 4u);
    std::vector<std::string> paths;
    for (const OpenedWindow& w : *opened) {
        paths.push_back(w.path);
        EXPECT_EQ(w.kind, w.path == tree ? OpenKind::QuadtreeCheckpoint : OpenKind::Checkpoint) << w.path;
    }
    // A folder listing has no fixed order, so the paths are sorted before comparing: boat, caf,
    // lena, tree.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{b, latin, a, tree}));
    EXPECT_TRUE(messages.messages().empty());

    // Nothing is moved or removed: the next start finds them again.
    app.reset();
    opened->clear();
    // The old application was reset first because the assignment runs Start before it releases the
    // previous object, and two would then share one server name.
    app = Start({});
    EXPECT_EQ(opened->size(), 4u);
}

TEST_F(AppStartUp, WithoutTheResumeOptionCheckpointsWait) {
    ChooseSettings(0, 0);
    // The same kind of pair opens in the resume test, so here the option alone holds it back.
    fixtures::SaveCheckpointPair(CheckpointFolder(), "lena");
    auto app = Start({});
    EXPECT_TRUE(opened->empty());
}

TEST_F(AppStartUp, DroppedFilesOpenEach) {
    fixtures::SaveBytes(folders.file("a.bmp"), fixtures::PictureBmp(256, 256));
    fixtures::SaveBytes(folders.file("b.tsi"), fixtures::CompressedFileBytes(256, 256));
    auto app = Start({});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(folders.file("a.bmp"))),
                  QUrl::fromLocalFile(QString::fromStdString(folders.file("b.tsi")))});
    // As the platform delivers a drop: the drag enters the window first.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(app->mainWindow(), &enter);
    // A widget that refuses the drag is not offered the drop by the platform, so sending the drop
    // makes sense only after this.
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent calls the handler directly and returns when it is done, so the windows can be
    // counted at once, in the order of the URLs.
    QApplication::sendEvent(app->mainWindow(), &drop);
    ASSERT_EQ(opened->size(), 2u);
    EXPECT_EQ(opened->at(0).kind, OpenKind::Picture);
    EXPECT_EQ(opened->at(1).kind, OpenKind::Compressed);
}

TEST_F(AppStartUp, LaterCopyBringsTheWindowToTheFrontAndItsFileOpensHere) {
    fixtures::SaveBytes(folders.file("lena.bmp"), fixtures::PictureBmp(256, 256));
    auto app = Start({});
    app->mainWindow()->hide();  // as when only the notification icon shows

    // Claim runs on a thread of its own, which leaves this one free for the application that has
    // to take the request.
    auto later = std::async(std::launch::async, [&] {
        SingleInstance copy(folders.serverName());
        return copy.Claim({QString::fromStdString(folders.file("lena.bmp"))});
    });
    ASSERT_TRUE(appfakes::WaitFor([&] { return !opened->empty(); }));
    // get() blocks this thread until the copy is done, so it comes after the wait, when the file
    // has already been opened here.
    EXPECT_EQ(later.get(), SingleInstance::Role::HandedOver);
    EXPECT_TRUE(app->mainWindow()->isVisible());
    EXPECT_EQ(opened->front().kind, OpenKind::Picture);
    EXPECT_EQ(opened->front().title, "lena.bmp");
}

TEST_F(AppStartUp, NewOpensAFurtherDecodingWindowOnTheActiveCompressedFile) {
    const std::string tsi = folders.file("lena.tsi");
    fixtures::SaveBytes(tsi, fixtures::CompressedFileBytes(256, 256));
    fixtures::SaveBytes(folders.file("lena.bmp"), fixtures::PictureBmp(256, 256));
    auto app = Start({QString::fromStdString(tsi)});
    // The file is open already, yet New records a second window with the same title and path
    // instead of going back to the first.
    app->OnNew();
    ASSERT_EQ(opened->size(), 2u);
    EXPECT_EQ(opened->at(1).kind, OpenKind::Compressed);
    EXPECT_EQ(opened->at(1).title, "lena.tsi");
    EXPECT_EQ(opened->at(1).path, tsi);

    // On an encoding window nothing happens, and nothing is said.
    ASSERT_NE(app->OpenDocumentFile(QString::fromStdString(folders.file("lena.bmp"))), nullptr);
    // The list is in order of creation by default, so the last entry is the encoding window just
    // opened.
    app->mainWindow()->mdiArea()->setActiveSubWindow(app->mainWindow()->mdiArea()->subWindowList().last());
    app->OnNew();
    // One window from the command line, one from New and one from OpenDocumentFile; the second New
    // added none.
    EXPECT_EQ(opened->size(), 3u);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(AppStartUp, NewWithoutAWindowDoesNothing) {
    auto app = Start({});
    app->OnNew();
    EXPECT_TRUE(opened->empty());
}

// Answers the file question from a member, so OnOpen runs to its end without a dialog waiting for
// a user.
class ChoosingApp : public Application {
public:
    using Application::Application;
    // Left unset it is an empty string, which OnOpen takes as a cancelled dialog.
    QString choice;

protected:
    QString ChooseFileToOpen() override { return choice; }
};

TEST_F(AppStartUp, OpenOpensTheChosenFileAndNothingWhenCancelled) {
    fixtures::SaveBytes(folders.file("lena.tsi"), fixtures::CompressedFileBytes(256, 256));
    ChoosingApp app(profile, Options());
    ASSERT_TRUE(app.InitInstance({}));
    app.OnOpen();
    EXPECT_TRUE(opened->empty());
    app.choice = QString::fromStdString(folders.file("lena.tsi"));
    app.OnOpen();
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_EQ(opened->front().kind, OpenKind::Compressed);
}

TEST(OpenDialog, FiltersReadAsTheirNamesWithOnePairOfParentheses) {
    // Qt reads the patterns from the parentheses and shows the text as it is.
    const QStringList filters = Application::OpenDialogFilters();
    ASSERT_EQ(filters.size(), 3);
    EXPECT_EQ(filters[0], QStringLiteral("All Formats (*)"));
    EXPECT_EQ(filters[1], QStringLiteral("Image Files (*.bmp *.tif)"));
    EXPECT_EQ(filters[2], QStringLiteral("Tessaran Images (*.tsi)"));
    for (const QString& filter : filters) EXPECT_EQ(filter.count(QLatin1Char('(')), 1) << filter.toStdString();
    // With the picture library, the formats it reads come before the own files.
    const QStringList withPictures = Application::OpenDialogFilters(&ForeignPictures());
    // The added filter goes in at index 2, so the program's own files move from index 2 to 3.
    ASSERT_EQ(withPictures.size(), 4);
    EXPECT_TRUE(withPictures[2].startsWith(QStringLiteral("Other Pictures (*.png *.jpg *.jpeg *.bmp")));
    EXPECT_EQ(withPictures[3], filters[2]);
}

// Qt calls a URL handler by the name of its slot, so the recorder has to be a QObject with
// meta-object code. As it is declared in a source file, the .moc include at the end is needed.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

TEST_F(AppStartUp, HelpTopicsShowsTheHelpPageOrSaysItIsMissing) {
    auto app = Start({});
    UrlRecorder recorder;
    // The handler holds for the whole process and takes file URLs that would otherwise reach the
    // desktop. It works here because helpOpener is empty in the fixture's options.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");

    app->OnHelpTopics();
    EXPECT_TRUE(recorder.urls.isEmpty());
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_EQ(messages.texts()[0], "The help page is not installed.");

    QDir().mkpath(folders.path(QStringLiteral("help")));
    QFile page(folders.path(QStringLiteral("help/index.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    app->OnHelpTopics();
    // Removed before the next ASSERT, which may leave the test early; the handler would otherwise
    // point to a recorder that no longer exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.urls.size(), 1);
    // canonicalFilePath resolves symbolic links and gives an empty string for a missing file, so
    // it is asked only once the page is written.
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(QFileInfo(page).canonicalFilePath()));
    EXPECT_EQ(messages.texts().size(), 1u);
}

TEST_F(AppStartUp, HelpTopicsSaysWhereThePageIsWhenNoBrowserShowsIt) {
    Application::Options options = Options();
    options.helpOpener = QStringLiteral("false");  // an opener that finds no browser
    auto app = std::make_unique<Application>(profile, options);
    ASSERT_TRUE(app->InitInstance({}));
    QDir().mkpath(folders.path(QStringLiteral("help")));
    QFile page(folders.path(QStringLiteral("help/index.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html></html>");
    page.close();
    app->OnHelpTopics();
    // The opener is a separate program whose failure is learned later, so events are processed
    // while waiting. Sixty seconds is the limit, not a delay: the wait ends with the first
    // message.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return !messages.texts().empty(); }, std::chrono::seconds(60),
                                    [] { QCoreApplication::processEvents(); }));
    ASSERT_EQ(messages.texts().size(), 1u);
    const std::string where = QFileInfo(page).canonicalFilePath().toStdString();
    EXPECT_NE(messages.texts()[0].find("No program could show the help page " + where), std::string::npos)
        << messages.texts()[0];
}

}  // namespace

#include "app_startup_test.moc"
