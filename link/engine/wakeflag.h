#ifndef WAKEFLAG_H
#define WAKEFLAG_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// A flag that one thread waits for and others set: the engine's may-send
// flag. Setting it, or wake(), ends a wait at once, so the waiting thread
// sleeps instead of testing the flag over and over.
//
// Threads: any thread sets, reads and wakes; one thread waits. mutex guards
// wakes and orders each change before the waiter's test; the flag itself is
// atomic so that reading it needs no lock.
class WakeFlag
{
public:
    WakeFlag &operator=(bool value)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            flag = value;
        }
        if (value)
            changed.notify_all();
        return *this;
    }
    operator bool() const { return flag; }
    bool exchange(bool value) { return flag.exchange(value); }

    // Ends a wait without setting the flag: another condition of the waiter changed.
    void wake()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++wakes;
        }
        changed.notify_all();
    }

    // Returns when the flag is set, on wake(), or after `timeout`.
    void waitFor(std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const unsigned long seen = wakes;
        changed.wait_for(lock, timeout, [&] { return flag.load() || wakes != seen; });
    }

    // Returns on wake(), once `holds` is false, or after `timeout`, whatever
    // the flag. `holds` is tested under the lock that wake() takes, so a
    // change made before a wake() is never missed.
    template <class Condition>
    void waitWhile(std::chrono::milliseconds timeout, Condition holds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const unsigned long seen = wakes;
        changed.wait_for(lock, timeout, [&] { return wakes != seen || !holds(); });
    }

private:
    std::atomic<bool> flag{false};
    std::mutex mutex;
    std::condition_variable changed;
    unsigned long wakes = 0;
};

#endif
