#pragma once

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <optional>

namespace dedizo {

// Runs a blocking call on a worker thread while the calling thread keeps
// processing its events (a window keeps painting), and returns its result.
// An exception of the call is rethrown in the caller.
template <typename Fn> auto callOnWorker(Fn&& fn) -> decltype(fn())
{
    using Result = decltype(fn());
    std::optional<Result> result;
    std::exception_ptr error;
    QThread* thread = QThread::create([&] {
        try {
            result.emplace(fn());
        } catch (...) {
            error = std::current_exception();
        }
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    if (!thread->isFinished())
        loop.exec();
    thread->wait();
    delete thread;
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace dedizo
