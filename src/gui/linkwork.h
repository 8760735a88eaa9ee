#pragma once
// Link work of the window (a connect, a bus scan, a screen read) runs on a worker thread
// while the window's own thread keeps painting and answering. The handler that asks for
// it waits in a local event loop, so that it stays one sequence of steps: its console
// lines and info texts come in the same order as when everything ran on one thread.
//
// While work runs, the rows that could start more link work (the link row and the button
// row) are disabled, so no second link operation can start; they come back as they were.
// The window's link work owns its cancel flag, which the client and the search watch:
// closing the window raises it, the work gives up within kCancelCheck and its result is
// Cancelled. (A quit asked for while work runs cannot cancel it: the
// application's loop ends, and says so, only after the handler has returned.)

#include "core/cancel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

class QWidget;

namespace vorn::gui {

class LinkWork : public QObject {
public:
    // window: the top-level window whose close cancels; locked: the widgets disabled while
    // work runs.
    LinkWork(QWidget* window, std::initializer_list<QWidget*> locked);

    // Raised when the window closes while work runs; for the client and the search to watch.
    const CancelFlag& cancelFlag() const { return cancel_; }

    // Runs work() on a worker thread and gives back its result once it has finished; the
    // worker is the only user of the client meanwhile, and gives back what it found rather
    // than writing the window's members. tick runs on this thread about every 100 ms while
    // it waits. What work() throws is thrown here, on this thread. nullopt, with nothing
    // run: work is already running (a handler reached again from the waiting loop).
    template <typename Work>
    std::optional<std::invoke_result_t<Work&>> run(Work work, const std::function<void()>& tick = {})
    {
        std::optional<std::invoke_result_t<Work&>> result;
        if (!busy_)
            runOnWorker([&] { result.emplace(work()); }, tick);
        return result;
    }


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runOnWorker(const std::function<void()>& work, const std::function<void()>& tick);

    CancelFlag cancel_;
    std::vector<QPointer<QWidget>> locked_;
    bool busy_ = false;
};

} // namespace vorn::gui
