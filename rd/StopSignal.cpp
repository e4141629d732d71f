#include "rd/StopSignal.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "codec/EncoderControl.h"

namespace rd {
namespace {

constexpr std::int32_t kNotEntered = -1;

void AskToStop(EncoderControl& control) {
    std::int32_t current = control.state.load();
    while (current != Finished && !control.state.compare_exchange_weak(current, StopRequested)) {}
}

}  // namespace

void StopSignal::Request() {
    std::lock_guard<std::mutex> lock(mutex_);
    requested_.store(true);
    for (EncoderControl* control : inHand_) AskToStop(*control);
}

bool StopSignal::RunSearch(EncoderControl& control, const std::function<bool()>& encode) const {
    if (Requested()) return false;
    // An encoder's entry writes Running and progress 0, so a stop request
    // written before it has entered would be lost: the control is handed to
    // Request only once the mark on progress is cleared.
    control.state.store(Running);
    control.progress.store(kNotEntered);
    std::atomic<bool> done{false};
    bool result = false;
    // What the encoder throws (memory running out, most likely) reaches the
    // caller as if it had run on the caller's thread.
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            result = encode();
        } catch (...) {
            thrown = std::current_exception();
        }
        done.store(true);
    });
    while (control.progress.load() == kNotEntered && !done.load())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inHand_.push_back(&control);
        if (requested_.load()) AskToStop(control);
    }
    worker.join();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inHand_.erase(std::find(inHand_.begin(), inHand_.end(), &control));
    }
    if (thrown) std::rethrow_exception(thrown);
    return result;
}

}  // namespace rd
