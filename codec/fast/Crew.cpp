#include "codec/fast/Crew.h"

#include <chrono>
#include <thread>

#include "codec/EncoderControl.h"
#include "platform/CpuTime.h"

namespace fast {

namespace {
// How often the calling thread looks at state and republishes the figures.
constexpr auto kLookStep = std::chrono::milliseconds(5);
// How long a worker with nothing to do looks for work before it sleeps.
constexpr auto kWaitLook = std::chrono::microseconds(20);

// Tells the core that this thread is only looking, so that a sibling
// sharing it runs the faster.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

Crew::Crew(int threads)
    : count_(threads > 0 ? threads : 1),
      cpuStart_(static_cast<std::size_t>(count_), 0),
      cpuSlots_(new std::atomic<std::uint64_t>[static_cast<std::size_t>(count_)]) {
    for (int w = 0; w < size(); ++w) cpuSlots_[w].store(0);
}

bool Crew::MayGoOn() {
    if (stop_.load()) return false;
    if (!hold_.load()) return true;
    std::unique_lock lock(mutex_);
    ++parked_;
    callerWait_.notify_all();
    workersWait_.wait(lock, [&] { return !hold_.load() || stop_.load(); });
    --parked_;
    return !stop_.load();
}

namespace {
std::uint64_t Nanoseconds(std::chrono::steady_clock::time_point from) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - from).count());
}
}  // namespace

void Crew::Bump() {
    epoch_.fetch_add(1);
    epoch_.notify_all();
}

bool Crew::Wait(std::uint32_t seen) {
    if (!timed_) return WaitForChange(seen);
    const auto start = std::chrono::steady_clock::now();
    const bool goOn = WaitForChange(seen);
    waitNanoseconds_.fetch_add(Nanoseconds(start));
    return goOn;
}

bool Crew::WaitForChange(std::uint32_t seen) {
    // What is waited for usually comes within microseconds, and waking a
    // sleeping thread takes longer than that: look for a while first. A
    // hold is met in MayGoOn, after the look.
    const auto until = std::chrono::steady_clock::now() + kWaitLook;
    for (int look = 0; epoch_.load() == seen && !stop_.load(); ++look) {
        if (hold_.load()) return true;
        if (look % 64 == 63 && std::chrono::steady_clock::now() >= until) break;
        CpuRelax();
    }
    if (epoch_.load() == seen && !stop_.load()) {
        {
            std::lock_guard lock(mutex_);
            ++parked_;
            callerWait_.notify_all();
        }
        // Bump moves the count on before it wakes the sleepers, and wait()
        // sleeps only while the count is still the one seen.
        while (epoch_.load() == seen && !stop_.load()) epoch_.wait(seen);
        std::lock_guard lock(mutex_);
        --parked_;
    }
    return !stop_.load();
}

void Crew::NoteCpu(int w) { cpuSlots_[w].store(platform::ThreadUserCpuMicroseconds() - cpuStart_[w]); }

std::uint64_t Crew::CpuMicroseconds() const {
    std::uint64_t sum = 0;
    for (int w = 0; w < size(); ++w) sum += cpuSlots_[w].load();
    return sum;
}

// Holds every worker, at the work's point when it has one; false when a
// stop came while they ran on to it.
bool Crew::HoldAll(std::unique_lock<std::mutex>& lock, EncoderControl& control, const Halt* halt) {
    hold_.store(true);
    callerWait_.wait(lock, [&] { return AllHeld(); });
    if (!halt || halt->settle()) return true;
    // The workers run on to the point, and no further, and wait there.
    hold_.store(false);
    workersWait_.notify_all();
    Bump();
    while (!(AllHeld() && halt->settled())) {
        callerWait_.wait_for(lock, kLookStep);
        if (control.state.load() == StopRequested) return false;
    }
    hold_.store(true);
    return true;
}

void Crew::LetGo(const Halt* halt) {
    if (halt) halt->lift();
    hold_.store(false);
    workersWait_.notify_all();
    Bump();
}

bool Crew::Run(EncoderControl& control, const std::function<void(int)>& work, const std::function<void()>& publish,
               const Halt* halt) {
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(size()));
    for (int w = 0; w < size(); ++w)
        threads.emplace_back([this, w, &work] {
            cpuStart_[w] = platform::ThreadUserCpuMicroseconds();
            const auto start = std::chrono::steady_clock::now();
            work(w);
            if (timed_) workerNanoseconds_.fetch_add(Nanoseconds(start));
            NoteCpu(w);
            std::lock_guard lock(mutex_);
            ++ended_;
            callerWait_.notify_all();
        });

    bool stopped = false;
    std::unique_lock lock(mutex_);
    for (;;) {
        if (callerWait_.wait_for(lock, kLookStep, [&] { return ended_ == size(); })) break;
        publish();
        std::int32_t seen = control.state.load();
        if (seen == StopRequested) {
            stopped = true;
            break;
        }
        const bool pause = seen == PauseRequested;
        if (!pause && !(halt && halt->wanted())) continue;

        // Hold every worker, at the work's point, then answer.
        if (!HoldAll(lock, control, halt)) {
            stopped = true;
            break;
        }
        publish();
        if (!pause) {
            halt->offer();
        } else if (control.state.compare_exchange_strong(seen, Paused)) {
            lock.unlock();
            do {
                std::this_thread::sleep_for(control.pauseStep);
                seen = control.state.load();
                // Let go and asked again before we woke: answer the new
                // request too, or the asker waits for ever.
                if (seen == PauseRequested) control.state.compare_exchange_strong(seen, Paused);
            } while (seen != Running && seen != StopRequested);
            lock.lock();
        }
        // The request may also have changed under us to a stop or back.
        if (seen == StopRequested) {
            stopped = true;
            break;
        }
        LetGo(halt);
    }
    if (stopped) stop_.store(true);
    hold_.store(false);
    workersWait_.notify_all();
    Bump();
    lock.unlock();
    for (auto& t : threads) t.join();
    publish();
    return !stopped;
}

}  // namespace fast
