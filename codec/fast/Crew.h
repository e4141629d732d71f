#pragma once
// A few worker threads doing one step of an encoding, with the calling
// thread answering the control's state for all of them: a stop request ends
// them at their next look, a pause request holds every one of them before
// Paused is written, so nothing of the caller's is touched while Paused.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct EncoderControl;

namespace fast {

class Crew {
public:
    explicit Crew(int threads);

    int size() const { return count_; }

    // Runs work(w) for w = 0..size()-1, each on its own thread, and answers
    // the control's state until all have returned; publish is called every few
    // milliseconds and at every answer. False when a stop ended the work.
    bool Run(EncoderControl& control, const std::function<void(int w)>& work, const std::function<void()>& publish);

    // For the workers, between two small pieces of work: waits while a pause
    // holds; false when they must stop.
    bool MayGoOn();

    // For the workers: waits until every worker has come here; the last to
    // come runs done() first, alone. A worker waiting here counts as held
    // for a pause. False when they must stop. Every worker must meet as
    // often as the others until the work ends or a stop comes.
    bool Meet(const std::function<void()>& done);

    // For benchmarks, asked before Run: the workers' wall time summed, and
    // the part of it they spent in Meet.
    void TimeMeetings() { timed_ = true; }
    std::uint64_t WorkerMicroseconds() const { return workerNanoseconds_.load() / 1000; }
    std::uint64_t MeetingMicroseconds() const { return meetingNanoseconds_.load() / 1000; }

    // Records worker w's user CPU time so far; done at its end in any case.
    void NoteCpu(int w);
    std::uint64_t CpuMicroseconds() const;

private:
    bool AllHeld() const { return parked_ + ended_ == size(); }
    bool MeetAndWait(const std::function<void()>& done);

    int count_;
    std::mutex mutex_;
    std::condition_variable workersWait_;
    std::condition_variable callerWait_;
    std::atomic<bool> hold_{false};
    std::atomic<bool> stop_{false};
    int parked_ = 0;
    int ended_ = 0;
    // At the meeting now, and meetings over so far (also moved on by a stop,
    // to wake the sleepers). A word the size of the system's wait word, so
    // that waiting on it goes straight to the kernel.
    alignas(64) std::atomic<int> arrived_{0};
    alignas(64) std::atomic<std::uint32_t> meetings_{0};
    bool timed_ = false;
    std::atomic<std::uint64_t> workerNanoseconds_{0};
    std::atomic<std::uint64_t> meetingNanoseconds_{0};
    std::vector<std::uint64_t> cpuStart_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> cpuSlots_;
};

}  // namespace fast
