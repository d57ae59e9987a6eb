// What one hand-over between threads costs on this machine: two threads pass
// a token back and forth through a mutex and a wait condition (the way the
// link's port worker and engine wait), and a Qt event loop is woken by events
// posted from another thread (the way reports reach the GUI thread), once
// back to back and once with the threads idle between rounds, as the link's
// are between requests. Prints the CPU used per hand-over: the floor under
// the link's cost per request, which takes at least four of them (engine to
// port worker, reply to port worker, port worker to GUI thread, GUI thread to
// engine).
//
//   bench_wake [count, default 20000]

#include "threadcpu.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstdio>

namespace {

// Two threads wake each other `count` times each. With a gap, the main
// thread sleeps that long before each pass, so both threads find their CPU
// idle, as the link's threads do between requests; the sleep's own wake
// counts as a third hand-over.
double condvarPingPong(int count, int gapUs = 0)
{
    QMutex mutex;
    QWaitCondition turn;
    int token = 0; // even: the main thread's turn, odd: the other's
    QThread *other = QThread::create([&] {
        QMutexLocker lock(&mutex);
        for (int i = 0; i < count; ++i) {
            while (token % 2 == 0)
                turn.wait(&mutex);
            ++token;
            turn.wakeAll();
        }
    });
    const double cpu0 = ThreadCpu::ofThisProcess();
    other->start();
    {
        QMutexLocker lock(&mutex);
        for (int i = 0; i < count; ++i) {
            if (gapUs > 0) {
                lock.unlock();
                QThread::usleep(gapUs);
                lock.relock();
            }
            ++token;
            turn.wakeAll();
            while (token % 2 == 1)
                turn.wait(&mutex);
        }
    }
    other->wait();
    delete other;
    return (ThreadCpu::ofThisProcess() - cpu0) / ((gapUs > 0 ? 3.0 : 2.0) * count);
}

// A worker posts to the main thread's event loop and waits for the answer,
// `count` times: each round wakes the event loop once and the worker once.
double eventLoopPingPong(int count)
{
    QMutex mutex;
    QWaitCondition answered;
    bool answer = false;
    QObject receiver;
    QThread *worker = QThread::create([&] {
        for (int i = 0; i < count; ++i) {
            QMetaObject::invokeMethod(&receiver, [&] {
                QMutexLocker lock(&mutex);
                answer = true;
                answered.wakeAll();
            }, Qt::QueuedConnection);
            QMutexLocker lock(&mutex);
            while (!answer)
                answered.wait(&mutex);
            answer = false;
        }
    });
    const double cpu0 = ThreadCpu::ofThisProcess();
    QObject::connect(worker, &QThread::finished, QCoreApplication::instance(), &QCoreApplication::quit);
    worker->start();
    QCoreApplication::exec();
    worker->wait();
    delete worker;
    return (ThreadCpu::ofThisProcess() - cpu0) / (2.0 * count);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? qMax(100, QByteArray(argv[1]).toInt()) : 20000;
    std::printf("%-44s %8.1f us\n", "CPU per hand-over, mutex and wait condition", 1e6 * condvarPingPong(count));
    std::printf("%-44s %8.1f us\n", "CPU per hand-over, posted event and wait", 1e6 * eventLoopPingPong(count));
    std::printf("%-44s %8.1f us\n", "CPU per hand-over, threads idle 2 ms between", 1e6 * condvarPingPong(count / 10, 2000));
    return 0;
}
