#include "gui/linkwork.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <thread>

namespace vorn::gui {
namespace {

constexpr int kTickMs = 100;

} // namespace

LinkWork::LinkWork(QWidget* window, std::initializer_list<QWidget*> locked)
    : locked_(locked.begin(), locked.end())
{
    window->installEventFilter(this);
}

bool LinkWork::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Close && busy_)
        cancel_.request();
    return false; // the window closes as always
}

void LinkWork::runOnWorker(const std::function<void()>& work, const std::function<void()>& tick)
{
    busy_ = true;
    for (const auto& w : locked_)
        if (w)
            w->setEnabled(false); // the children keep their own state for afterwards

    // The worker hands nothing to Qt but a wake-up: the result is ordered by `done` and
    // the join, which ThreadSanitizer can see (Qt's own queues it cannot).
    QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
    std::atomic<bool> done{false};
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            thrown = std::current_exception();
        }
        done.store(true, std::memory_order_release);
        dispatcher->wakeUp();
    });
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, tick);
        ticker.start(kTickMs);
    }
    while (!done.load(std::memory_order_acquire))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    worker.join();
    ticker.stop();

    for (const auto& w : locked_)
        if (w)
            w->setEnabled(true);
    busy_ = false;
    // On this thread, where the handler's dispatch reports it and the window goes on.
    if (thrown)
        std::rethrow_exception(thrown);
}

} // namespace vorn::gui
