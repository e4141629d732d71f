/*
 * Carries SIGTERM and SIGHUP from a signal handler to endRequested through a pipe. The handler
 * gets no object pointer, so the pipe and the saved actions are file-wide state. The constructor
 * opens the pipe before it installs the handler, and the destructor restores the old actions
 * before it closes the pipe.
 */
#include "platform/qt/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace platform {
namespace {

// The handler only writes the signal's number into a pipe; the notifier
// reads it on the user-interface thread.
int pipeEnds[2] = {-1, -1};
struct sigaction previousTerm {
}, previousHangUp{};
bool hangUpTaken = false;

void OnEndSignal(int signal) {
    // The handler may interrupt code that is about to read errno, so write must not change it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t ignored = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

}  // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    // Non-blocking ends keep the handler from hanging on a full pipe and let the read loop stop
    // once it is empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char number = 0;
        while (::read(pipeEnds[0], &number, 1) == 1) emit endRequested(number);
    });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) {
        ::sigaction(SIGHUP, &action, &previousHangUp);
        hangUpTaken = true;
    }
}

EndSignals::~EndSignals() {
    // No notifier means the pipe failed and no action was replaced.
    if (!m_notifier) return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    if (hangUpTaken) ::sigaction(SIGHUP, &previousHangUp, nullptr);
    hangUpTaken = false;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

}  // namespace platform
