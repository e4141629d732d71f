#include "codec/EncoderThread.h"

#include <chrono>

#include "codec/Methods.h"
#include "platform/ThreadPriority.h"

namespace {

constexpr std::int32_t kNotEntered = -1;

}  // namespace

bool RunEncoder(EncoderControl& control, const EncodingTask& task) {
    return MethodToRun(task.method).fast(control, task);
}

EncoderThread::~EncoderThread() {
    RequestStop();
    Join();
}

bool EncoderThread::Start(const EncodingTask& task, std::function<void(bool)> onDone) {
    return Start([this, task] { return RunEncoder(control_, task); }, std::move(onDone));
}

bool EncoderThread::Start(std::function<bool()> encode, std::function<void(bool)> onDone) {
    if (alive_.load()) return false;
    if (thread_.joinable()) thread_.join();
    control_.state.store(Running);
    // Every encoder's first act is to write Running and progress 0. Until it
    // has, a stop or a pause request written here would be overwritten and
    // lost, so Start returns only once the encoder has entered: progress is
    // marked first and the wait ends when the encoder clears the mark.
    control_.progress.store(kNotEntered);
    alive_.store(true);
    result_.store(false);
    thread_ = std::thread([this, encode = std::move(encode), onDone = std::move(onDone)] {
        // So the window stays responsive; the search's own threads, made
        // from this one, inherit the lowered priority.
        platform::LowerThisThreadsPriority();
        const bool result = encode();
        result_.store(result);
        alive_.store(false);
        if (onDone) onDone(result);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (control_.progress.load() == kNotEntered && alive_.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    return true;
}

void EncoderThread::RequestStop() {
    std::int32_t current = control_.state.load();
    while (current != Finished && !control_.state.compare_exchange_weak(current, StopRequested)) {}
}

bool EncoderThread::Join() {
    if (thread_.joinable()) thread_.join();
    return result_.load();
}

bool EncoderThread::WhilePaused(const std::function<void()>& work) {
    std::int32_t expected = Running;
    if (!alive_.load() || !control_.state.compare_exchange_strong(expected, PauseRequested)) return false;
    // The encoder answers at its next poll point, or ends.
    while (control_.state.load() == PauseRequested && alive_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Ended while the request stood: leave its Finished (or stop) alone.
    expected = PauseRequested;
    control_.state.compare_exchange_strong(expected, Running);
    // The encoder goes on whatever the work does: a checkpoint that fails
    // must never leave it paused for good.
    struct Resume {
        EncoderControl& control;
        ~Resume() {
            std::int32_t paused = Paused;
            control.state.compare_exchange_strong(paused, Running);
        }
    } resume{control_};
    work();
    return true;
}
