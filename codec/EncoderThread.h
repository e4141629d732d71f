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
#include "codec/FractalCodec.h"
#include "codec/Method.h"

struct EncodingTask {
    const std::uint8_t* picture = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    TransformArrays* arrays = nullptr;
    std::uint32_t* bestError = nullptr;
    Method method = Method::Classical;
    int contrastBits = 5;
    int brightnessBits = 7;
    int range = 10;
    std::uint16_t startRow = 0;
};

// Calls the encoder of task.method on codec (classical for a code of no
// encoder); returns its result.
int RunEncoder(FractalCodec& codec, const EncodingTask& task);

class EncoderThread {
public:
    explicit EncoderThread(FractalCodec& codec) : codec_(codec) {}
    ~EncoderThread();  // requests a stop and waits for the worker
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;

    // Starts the worker unless one is still alive; false when it was. The
    // worker runs at lowered priority; onDone, when set, is called on the
    // worker thread after the encoder returned, with its result.
    bool Start(const EncodingTask& task, std::function<void(int result)> onDone = {});
    void RequestStop();
    // True while a worker thread exists that has not yet ended.
    bool Alive() const { return alive_.load(); }
    // Waits for the worker to end; returns the encoder's result (0 if none ran).
    int Join();

    // Pauses the encoder, calls work, and resumes it; returns false (and
    // does not call work) when the encoder was not running.
    bool WhilePaused(const std::function<void()>& work);

private:
    FractalCodec& codec_;
    std::thread thread_;
    std::atomic<bool> alive_{false};
    std::atomic<int> result_{0};
};
