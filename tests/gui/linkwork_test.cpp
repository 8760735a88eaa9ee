// The window while link work runs on its worker: it keeps painting, shows the screen
// arriving, starts nothing else, and a close ends the work at once.
#include "windowfixture.h"

#include "gui/capture_widget/events.h"
#include "gui/capture_widget/progresstext.h"
#include "gui/linkwork.h"
#include "support/scope_simulator.h"
#include "support/windowpulse.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;
using vorn::test::WindowPulse;
using vorn::test::WindowTest;

const QString kFailed = "截图失败, 连接可能中断, 请重新初始化";

// About three seconds for the screen: 96 sends of 64 KiB, 30 ms apart.
ScopeBehaviour slowDrip()
{
    ScopeBehaviour b;
    b.chunkSize = 64 * 1024;
    b.pause = 30ms;
    return b;
}

// The shares of the progress texts, in order.
std::vector<int> shares(const QStringList& texts)
{
    static const QRegularExpression share(R"(^正在接收 \d+\.\d MB / 6\.2 MB \((\d+)%\)$)");
    std::vector<int> out;
    for (const QString& t : texts) {
        const auto m = share.match(t);
        out.push_back(m.hasMatch() ? m.captured(1).toInt() : -1);
    }
    return out;
}

class LinkWorkTest : public WindowTest {
protected:
    QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(LinkWorkTest, ASlowScreenShowsRisingProgressWhileTheWindowGoesOn)
{
    ScopeSimulator sim(0, slowDrip());
    open();
    connectTcp(sim.port());
    vm()._copy_to_cb_state.set(false);

    WindowPulse pulse(vm()._info_label.widget());
    click(vm()._capture_btn.widget());

    // Before, the window's thread stood still for the whole transfer.
    EXPECT_LT(pulse.longestGap(), 1000ms) << "over " << pulse.beats() << " beats";
    const std::vector<int> seen = shares(pulse.progress());
    ASSERT_GE(seen.size(), 3u) << pulse.progress().join(" | ").toStdString();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << pulse.progress().join(" | ").toStdString();
    EXPECT_GE(seen.front(), 0) << "every text has the form of the example";

    const QString name = QDir(dir_.path()).entryList({"*.bmp"}).value(0);
    EXPECT_EQ(info(), "截图成功, 文件名:" + name);
    QFile saved(dir_.filePath(name));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == QByteArray::fromStdString(ScopeSimulator::screen()));
    EXPECT_TRUE(enabled(vm()._capture_btn.widget()));
    EXPECT_TRUE(enabled(vm()._view_btn.widget()));
    EXPECT_FALSE(enabled(vm()._init_btn.widget()));
}

TEST_F(LinkWorkTest, ASilentInstrumentFailsAtTheReplyLimitWhileTheWindowGoesOn)
{
    ScopeBehaviour silent;
    silent.silent = true;
    ScopeSimulator sim(0, silent);
    open();
    connectTcp(sim.port());

    WindowPulse pulse(vm()._info_label.widget());
    QElapsedTimer waited;
    waited.start();
    click(vm()._capture_btn.widget());

    EXPECT_GE(waited.elapsed(), vorn::link::waits::kTcpIdle.count()) << "the reply limit ran out";
    EXPECT_LT(pulse.longestGap(), 1000ms) << "over " << pulse.beats() << " beats";
    EXPECT_TRUE(pulse.progress().isEmpty()) << "no block header came";
    EXPECT_EQ(info(), kFailed);
    EXPECT_FALSE(enabled(vm()._capture_btn.widget()));
    EXPECT_TRUE(enabled(vm()._init_btn.widget()));
    EXPECT_TRUE(QDir(dir_.path()).entryList({"*.bmp"}).isEmpty());
}

// Clicks, a choice of the link type and a direct call, all while the screen arrives:
// none of them reaches the link.
TEST_F(LinkWorkTest, NothingElseStartsWhileWorkRuns)
{
    ScopeSimulator sim(0, slowDrip());
    open();
    connectTcp(sim.port());
    vm()._copy_to_cb_state.set(false);
    auto& w = vm();

    bool tried = false;
    WindowPulse pulse(w._info_label.widget(), [&] {
        tried = true;
        // Both rows, as the user sees them: 截屏 and 初始化 too.
        for (QWidget* row : {static_cast<QWidget*>(w._init_btn.widget()), static_cast<QWidget*>(w._capture_btn.widget()),
                             static_cast<QWidget*>(w._view_btn.widget()), static_cast<QWidget*>(w._link_type_cb.widget()),
                             static_cast<QWidget*>(w._ip_edit.widget())})
            EXPECT_FALSE(enabled(row)) << row->metaObject()->className();
        QTest::mouseClick(w._capture_btn.widget(), Qt::LeftButton);
        QTest::mouseClick(w._init_btn.widget(), Qt::LeftButton);
        QTest::keyClick(w._link_type_cb.widget(), Qt::Key_Down); // would choose USB
        w.get_bind_func(vorn::gui::events::kOnInitBtnClicked)({});
        w.get_bind_func(vorn::gui::events::kOnCaptureBtnClicked)({});
        w.get_bind_func(vorn::gui::events::kOnUsbRefreshClicked)({});
    });
    click(w._capture_btn.widget());

    ASSERT_TRUE(tried);
    EXPECT_EQ(sim.accepted(), 1u);
    EXPECT_EQ(sim.received(), "*IDN? \n:display:data? \n");
    EXPECT_EQ(w._link_type_cb->currentIndex(), 0);
    EXPECT_TRUE(info().startsWith("截图成功")) << info().toStdString();
    EXPECT_EQ(QDir(dir_.path()).entryList({"*.bmp"}).size(), 1);
    EXPECT_TRUE(enabled(w._link_type_cb.widget())) << "the link row is back";
    EXPECT_TRUE(enabled(w._capture_btn.widget()));
}

// The whole program's way out: the event loop runs, the window closes mid-screen, the
// loop returns 0 long before the reply limit, and nothing is written.
TEST_F(LinkWorkTest, ClosingMidScreenEndsTheWorkAndWritesNothing)
{
    ScopeBehaviour stalls; // the first MiB, then nothing for a minute
    stalls.chunkSize = 1 << 20;
    stalls.pause = 60s;
    ScopeSimulator sim(0, stalls);
    open();
    connectTcp(sim.port());
    const QStringList before = files();
    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    ini.close();

    QElapsedTimer sinceClose;
    WindowPulse pulse(vm()._info_label.widget(), [&] {
        sinceClose.start();
        vm().master()->close();
    });
    QTimer::singleShot(0, [&] { click(vm()._capture_btn.widget()); });
    const int status = vm().mainloop();

    ASSERT_TRUE(sinceClose.isValid()) << "the screen began to arrive";
    EXPECT_EQ(status, 0);
    EXPECT_LT(sinceClose.elapsed(), 10000) << "the close did not wait for the reply limit";
    EXPECT_EQ(files(), before) << "no screenshot, no partial file";
    // A cancelled capture is no failure: nothing of the window changes.
    EXPECT_EQ(info(), "就绪");
    EXPECT_FALSE(enabled(vm()._init_btn.widget()));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), settings);
}

// What the work throws (a name the file system cannot take, memory that ran out) must not
// end the program on the worker: it comes out of run() on the window's thread, where the
// handler's dispatch reports it, with the rows enabled again.
TEST(LinkWorkAlone, WhatTheWorkThrowsComesOutOnTheCallersThreadWithTheRowsBack)
{
    QWidget window;
    QWidget row(&window);
    vorn::gui::LinkWork work(&window, {&row});
    std::thread::id thrownOn;
    const auto caller = std::this_thread::get_id();
    try {
        work.run([]() -> int { throw std::runtime_error("no such name"); });
        ADD_FAILURE() << "nothing was thrown";
    } catch (const std::runtime_error& e) {
        thrownOn = std::this_thread::get_id();
        EXPECT_STREQ(e.what(), "no such name");
    }
    EXPECT_EQ(thrownOn, caller);
    EXPECT_TRUE(row.isEnabled());
    EXPECT_EQ(work.run([] { return 7; }), 7) << "the next work runs as usual";
}

// The progress is shown from the tick: about ten a second, whatever the transfer's pace. A
// tick several times slower leaves a person watching a frozen figure.
TEST(LinkWorkAlone, TicksAboutTenTimesASecondWhileWorkRuns)
{
    QWidget window;
    vorn::gui::LinkWork work(&window, {});
    int ticks = 0;
    work.run(
        [] {
            std::this_thread::sleep_for(1500ms);
            return 0;
        },
        [&ticks] { ++ticks; });
    EXPECT_GE(ticks, 7) << "some 15 ticks of 100 ms fit in 1.5 s";
}

// A handler reached again from the waiting loop (a queued click, a timer) gets nullopt and
// runs nothing; the work under way ends as it would have.
TEST(LinkWorkAlone, ARunInsideARunIsRefusedAndRunsNothing)
{
    QWidget window;
    vorn::gui::LinkWork work(&window, {});
    std::optional<std::optional<int>> inner;
    bool innerRan = false;
    std::atomic<bool> release{false};
    const auto outer = work.run(
        [&] {
            for (int i = 0; i < 500 && !release; ++i) // the tick releases it within 100 ms
                std::this_thread::sleep_for(10ms);
            return 1;
        },
        [&] {
            if (!inner)
                inner = work.run([&] {
                    innerRan = true;
                    return 2;
                });
            release = true;
        });
    EXPECT_EQ(outer, 1);
    ASSERT_TRUE(inner.has_value()) << "the tick ran";
    EXPECT_FALSE(inner->has_value());
    EXPECT_FALSE(innerRan);
    EXPECT_EQ(work.run([] { return 3; }), 3) << "the next work runs as usual";
}

TEST(ReceivingText, SaysHowMuchHasArrived)
{
    const struct {
        std::size_t received, total;
        const char* text;
    } cases[] = {
        {0, 6'220'854, "正在接收 0.0 MB / 6.2 MB (0%)"},
        {3'110'427, 6'220'854, "正在接收 3.1 MB / 6.2 MB (50%)"},
        {6'220'853, 6'220'854, "正在接收 6.2 MB / 6.2 MB (99%)"},
        {6'220'854, 6'220'854, "正在接收 6.2 MB / 6.2 MB (100%)"},
        {0, 0, "正在接收 0.0 MB / 0.0 MB (100%)"},
        {999'999'999, 999'999'999, "正在接收 999.9 MB / 999.9 MB (100%)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vorn::gui::receivingText(c.received, c.total), QString::fromUtf8(c.text)) << c.received;
}

} // namespace
