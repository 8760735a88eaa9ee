#include "gui/linkwork.h"

#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

namespace vorn::gui {
namespace {

constexpr int kTickMs = 100;

} // namespace

LinkWork::LinkWork(Scpiclient& client, QWidget* window, std::initializer_list<QWidget*> locked)
    : client_(client),
      locked_(locked.begin(), locked.end())
{
    window->installEventFilter(this);
}

bool LinkWork::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Close && busy_)
        client_.cancel();
    return false; // the window closes as always
}

void LinkWork::runOnWorker(const std::function<void()>& work, const std::function<void()>& tick)
{
    busy_ = true;
    for (const auto& w : locked_)
        if (w)
            w->setEnabled(false); // the children keep their own state for afterwards

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer ticker;
    if (tick) {
        QObject::connect(&ticker, &QTimer::timeout, tick);
        ticker.start(kTickMs);
    }
    if (!done.load(std::memory_order_acquire))
        loop.exec(); // also ends when the application quits, all loops with it
    if (!done.load(std::memory_order_acquire))
        client_.cancel();
    worker.join(); // after this the result and the client are this thread's again
    ticker.stop();

    for (const auto& w : locked_)
        if (w)
            w->setEnabled(true);
    busy_ = false;
}

} // namespace vorn::gui
