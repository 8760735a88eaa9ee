#pragma once
// Watches the window's own thread while link work runs: a timer on that thread records
// the longest gap between its firings (a frozen window shows as one long gap) and every
// new text of the info line that reports a screen arriving.

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vorn::test {

class WindowPulse {
public:
    // onFirstProgress, when given, runs once, at the first progress text seen.
    explicit WindowPulse(QLabel* info, std::function<void()> onFirstProgress = {})
        : info_(info),
          on_first_progress_(std::move(onFirstProgress))
    {
        since_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
        timer_.start(10);
    }

    // Up to now: a stand-still that has not ended in a firing yet counts too.
    std::chrono::milliseconds longestGap() const
    {
        return std::chrono::milliseconds(std::max(longest_, since_.elapsed()));
    }
    int beats() const { return beats_; }
    // The distinct progress texts, in the order they were shown.
    const QStringList& progress() const { return progress_; }

private:
    void beat()
    {
        longest_ = std::max(longest_, since_.restart());
        ++beats_;
        const QString text = info_ ? info_->text() : QString();
        if (!text.startsWith(QStringLiteral("正在接收")) || (!progress_.isEmpty() && progress_.last() == text))
            return;
        progress_.append(text);
        if (progress_.size() == 1 && on_first_progress_)
            on_first_progress_();
    }

    QPointer<QLabel> info_;
    std::function<void()> on_first_progress_;
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
    int beats_ = 0;
    QStringList progress_;
};

} // namespace vorn::test
