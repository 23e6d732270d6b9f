/*
 * Moves work to a worker thread and spins a local event loop until it is done, carrying a thrown
 * exception back through failure.
 */
#include "host/net/BlockingCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

void RunKeepingUiAlive(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // exec returns once the worker has posted its quit; the flag guards against any other quit.
    while (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The flag is set before the quit is posted, so the loop above may end first; joining keeps
    // loop alive until the worker has finished using it.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}
