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

    // What a work whose workers are not all at one point between two of
    // their pieces offers for a hold: a point where its state is whole,
    // which the workers run on to and do not pass. Without it a hold finds
    // the workers wherever they next call MayGoOn.
    struct Halt {
        // With every worker held: fixes the point; true when every worker is
        // there already.
        std::function<bool()> settle;
        // Whether the point is reached, asked while the workers run on to it.
        std::function<bool()> settled;
        // The point is given up: the workers go on past it.
        std::function<void()> lift;
        // Asked at every look: whether a copy of the state is wanted, and
        // what makes it, with every worker held at the point.
        std::function<bool()> wanted;
        std::function<void()> offer;
    };

    // Runs work(w) for w = 0..size()-1, each on its own thread, and answers
    // the control's state until all have returned; publish is called every few
    // milliseconds and at every answer. False when a stop ended the work.
    bool Run(EncoderControl& control, const std::function<void(int w)>& work, const std::function<void()>& publish,
             const Halt* halt = nullptr);

    // For the workers, between two small pieces of work: waits while a hold
    // lasts; false when they must stop.
    bool MayGoOn();

    // For the workers that find nothing to do: waits until Bump() has moved
    // the count on from seen (read before they looked for work), or a hold
    // or a stop comes; looks for a while, then sleeps. A worker sleeping
    // here counts as held. False when they must stop.
    std::uint32_t Epoch() const { return epoch_.load(); }
    bool Wait(std::uint32_t seen);
    // Something a waiting worker may be waiting for has changed.
    void Bump();

    // For benchmarks, asked before Run: the workers' wall time summed, and
    // the part of it they spent in Wait.
    void TimeWaits() { timed_ = true; }
    std::uint64_t WorkerMicroseconds() const { return workerNanoseconds_.load() / 1000; }
    std::uint64_t WaitMicroseconds() const { return waitNanoseconds_.load() / 1000; }

    // Records worker w's user CPU time so far; done at its end in any case.
    void NoteCpu(int w);
    std::uint64_t CpuMicroseconds() const;

private:
    bool AllHeld() const { return parked_ + ended_ == size(); }
    bool WaitForChange(std::uint32_t seen);
    bool HoldAll(std::unique_lock<std::mutex>& lock, EncoderControl& control, const Halt* halt);
    void LetGo(const Halt* halt);

    int count_;
    std::mutex mutex_;
    std::condition_variable workersWait_;
    std::condition_variable callerWait_;
    std::atomic<bool> hold_{false};
    std::atomic<bool> stop_{false};
    int parked_ = 0;
    int ended_ = 0;
    // Moved on by every Bump. A word the size of the system's wait word, so
    // that waiting on it goes straight to the kernel.
    alignas(64) std::atomic<std::uint32_t> epoch_{0};
    bool timed_ = false;
    std::atomic<std::uint64_t> workerNanoseconds_{0};
    std::atomic<std::uint64_t> waitNanoseconds_{0};
    std::vector<std::uint64_t> cpuStart_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> cpuSlots_;
};

}  // namespace fast
