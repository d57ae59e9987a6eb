#ifndef WAKESIGNAL_H
#define WAKESIGNAL_H

#include <QSemaphore>

#include <atomic>

// Wakes the one thread that waits on it. The waiter's condition lives under
// the waiter's own mutex; ring() after changing it.
//
// Used in place of a condition variable on the link's hot path: a woken
// condition-variable waiter retakes the mutex marked as contended, so every
// wait ends in one more system call, and that twice per request. Here the
// waiter sleeps on a semaphore (a bare futex on Linux) with the mutex
// released. Rings while the waiter is not asleep collapse into one, so a
// later wait may return at once; the waiter tests its condition again.
//
// Threads: any thread rings; one thread waits.
class WakeSignal
{
public:
    void ring()
    {
        if (!rung.exchange(true))
            permit.release();
    }

    // Called with `lock` held; returns with it held. False when `timeoutMs`
    // (negative: none) passed without a ring. Resetting `rung` under the lock
    // orders it against a ringer's change, so no ring is lost: a ringer that
    // still saw it set changed the condition before this thread tests it.
    template <class Lock>
    bool wait(Lock &lock, int timeoutMs = -1)
    {
        lock.unlock();
        bool woken = true;
        if (timeoutMs < 0)
            permit.acquire();
        else
            woken = permit.tryAcquire(1, timeoutMs);
        lock.lock();
        if (woken)
            rung = false;
        return woken;
    }

private:
    std::atomic<bool> rung{false};
    QSemaphore permit;
};

#endif
