// The program as the end-to-end script runs it: the same start, with
// messages appended to a log file instead of shown in a box (so nothing waits
// for a click), notes of what opened and of each encoding's run, and the
// user's desktop files left alone unless asked. A closing window's question
// is noted and answered: a running job is kept, a finished result saved
// beside the log as saved-TITLE.tsi.
//   tessaran_e2e_app LOG [--register-with-desktop] [ARGUMENTS OF THE PROGRAM...]

#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "app/Program.h"
#include "platform/Message.h"
#include "shell/MainWindow.h"
#include "views/DocumentWindow.h"
#include "views/EncodingView.h"
#include "views/OpenDocumentWindow.h"

namespace {

void AppendLine(const QString& log, const QByteArray& line) {
    QFile file(log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(line + '\n');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: tessaran_e2e_app LOG [--register-with-desktop] [ARGUMENTS...]\n", stderr);
        return 2;
    }
    return RunProgram(argc, argv, [](Application::Options& options, QStringList& arguments) {
        const QString log = arguments.takeFirst();
        options.registerWithDesktop = !arguments.isEmpty() && arguments.first() == "--register-with-desktop";
        if (options.registerWithDesktop) arguments.removeFirst();

        platform::SetMessageSink([log](const std::string& text, platform::MessageIcon icon) {
            const char* kind = icon == platform::MessageIcon::Stop ? "stop" : "exclamation";
            AppendLine(log, QByteArray("message ") + kind + ": " + QByteArray::fromStdString(text));
        });
        options.trace = [log](const QString& note) { AppendLine(log, note.toUtf8()); };
        // Whether an encoding window's job runs, and when it ends.
        options.openWindow = [log](MainWindow& frame, OpenResult opened) {
            ViewOptions answers;
            answers.askOnClose = [log](QWidget*, const CloseQuestion& question) {
                AppendLine(log, "question: " + question.text.toUtf8());
                return question.kind == CloseQuestion::Kind::RunningEncoding ? CloseAnswer::Close : CloseAnswer::Save;
            };
            const QString title = QString::fromStdString(opened.document ? opened.document->title : std::string());
            answers.chooseSaveFile = [log, title](QWidget*, const QString&) {
                const QString path =
                    QFileInfo(log).absolutePath() + QStringLiteral("/saved-") + title + QStringLiteral(".tsi");
                AppendLine(log, "saved " + path.toUtf8());
                return path;
            };
            QMdiSubWindow* window = OpenDocumentWindowWith(frame, std::move(opened), answers);
            auto* child = qobject_cast<DocumentWindow*>(window);
            if (auto* view = child ? qobject_cast<EncodingView*>(child->view()) : nullptr) {
                const QString title = child->windowTitle();
                if (view->WorkerAlive()) AppendLine(log, "encoding runs " + title.toUtf8());
                QObject::connect(view, &EncodingView::encodingEnded, view, [log, title](bool finished) {
                    AppendLine(log, (finished ? "encoding finished " : "encoding stopped ") + title.toUtf8());
                });
            }
            return window;
        };
    });
}
