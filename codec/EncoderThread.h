#pragma once
// Runs one encoder on a worker thread and drives the pause/stop protocol
// from the caller's side. The encoding view and the command-line tool both
// use it, so the handshake lives in one place:
//   - Start writes Running before the worker starts and returns once the
//     encoder has entered (its entry writes Running), so a Stop or a
//     checkpoint that comes right after Start is never overwritten and lost.
//   - RequestStop leaves a Finished encoder finished.
//   - WhilePaused asks for a pause only while the encoder is Running, waits
//     until it answers, runs the caller's work, and lets it go on unless a
//     stop came meanwhile. If the encoder finishes instead of pausing, the
//     wait ends too and Finished survives.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "codec/CompressedImage.h"
#include "codec/EncodeRequest.h"
#include "codec/EncoderControl.h"
#include "codec/Method.h"

// A request and the encoder to run it.
struct EncodingTask : EncodeRequest {
    Method method = Method::Classical;
};

// Calls the fast version of task.method's encoder (classical for a code of
// no encoder); returns its result.
bool RunEncoder(EncoderControl& control, const EncodingTask& task);

class EncoderThread {
public:
    explicit EncoderThread(EncoderControl& control) : control_(control) {}
    ~EncoderThread();  // requests a stop and waits for the worker
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Starts the worker unless one is still alive; false when it was. The
    // worker runs at lowered priority; onDone, when set, is called on the
    // worker thread after the encoder returned, with its result.
    bool Start(const EncodingTask& task, std::function<void(bool finished)> onDone = {});
    // The same for any encoder that keeps this protocol on the control
    // (the adaptive partition's): encode runs on the worker and returns its
    // result.
    bool Start(std::function<bool()> encode, std::function<void(bool finished)> onDone = {});
    void RequestStop();
    // True while a worker thread exists that has not yet ended.
    bool Alive() const { return alive_.load(); }
    // Waits for the worker to end; returns the encoder's result (false if
    // none ran).
    bool Join();

    // Pauses the encoder, calls work, and resumes it; returns false (and
    // does not call work) when the encoder was not running.
    bool WhilePaused(const std::function<void()>& work);

private:
    EncoderControl& control_;
    std::thread thread_;
    std::atomic<bool> alive_{false};
    std::atomic<bool> result_{false};
};
