// Start-up of the capture window, in process: building the ViewModel on a settings file,
// its first paint, and the settings restore the window runs 100 ms after construction.
// The restore is timed from its first settings read to its end, so the figure is the
// work and not the timer's wait. The first window of the process is reported on its own
// (fonts, styles and the resource pack are loaded then); the rest as median and range.
//
// Usage: startup_bench [windows] [--no-persist]
//   windows: default 30. --no-persist: the save callback does not write the settings file,
//   to show how much of the restore is the file writes. Offscreen platform unless
//   QT_QPA_PLATFORM is set.

#include "core/diag.h"
#include "gui/capture_widget/viewmodel.h"
#include "gui/utils/appfont.h"
#include "tools/settingsstore.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// CPU time of this thread: separates the paint's work from a wait for the platform's
// update timer, which wall time holds.
double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Passes everything to the real store; once armed, notes when the first read happens
// (the restore's first step).
class TimedSettings final : public vorn::SettingsMap {
public:
    explicit TimedSettings(vorn::SettingsMap& inner) : inner_(inner) {}
    std::optional<QVariant> read(const QString& key) const override
    {
        if (armed_ && !firstRead_)
            firstRead_ = Clock::now();
        return inner_.read(key);
    }
    void write(const QString& key, const QVariant& value) override { inner_.write(key, value); }
    void arm() { armed_ = true; }
    std::optional<Clock::time_point> firstRead() const { return firstRead_; }

private:
    vorn::SettingsMap& inner_;
    bool armed_ = false;
    mutable std::optional<Clock::time_point> firstRead_;
};

class PaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop, sleeping while it is idle, until done() holds or the limit passes.
template <typename Done>
bool processUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Sample {
    double construct = 0;     // ViewModel constructor
    double firstPaint = 0;    // show() until the first paint event has been handled
    double firstPaintCpu = 0; // the same span, CPU time of the thread
    double restoreWork = 0;   // first settings read until the restore has returned
    double restoreWall = 0;   // end of construction until the restore has returned (holds the 100 ms)
    int saves = 0;            // calls of the save callback up to the end of the restore
};

std::optional<Sample> openWindow(const QString& iniPath, bool persist)
{
    vorn::SettingsStore store(iniPath);
    TimedSettings timed(store);
    int persists = 0;

    Sample s;
    const auto t0 = Clock::now();
    auto vm = std::make_unique<vorn::gui::ViewModel>(&timed, [&] {
        ++persists;
        if (persist)
            store.persist();
    });
    const auto t1 = Clock::now();
    timed.arm();

    // As the program does before it enters its event loop.
    QWidget* master = vm->master();
    master->setFixedSize(master->sizeHint());
    master->setWindowTitle(QStringLiteral("startup_bench"));
    PaintWatch watch;
    master->installEventFilter(&watch);
    const double cpu1 = threadCpuMs();
    master->show();
    if (!processUntil([&] { return watch.painted; }))
        return std::nullopt;
    const auto t2 = Clock::now();
    s.firstPaintCpu = threadCpuMs() - cpu1;

    if (!processUntil([&] { return vm->_link_type_cb->currentIndex() >= 0; }))
        return std::nullopt;
    const auto t3 = Clock::now();
    if (!timed.firstRead())
        return std::nullopt;

    s.construct = msBetween(t0, t1);
    s.firstPaint = msBetween(t1, t2);
    s.restoreWork = msBetween(*timed.firstRead(), t3);
    s.restoreWall = msBetween(t1, t3);
    s.saves = persists;
    master->removeEventFilter(&watch);
    vm.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return s;
}

struct Stats {
    double median, min, max;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int windows = 30;
    bool persist = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-persist") == 0)
            persist = false;
        else
            windows = std::max(2, std::atoi(argv[i]));
    }

    const auto tStart = Clock::now();
    QApplication app(argc, argv);
    vorn::gui::useCjkFont(app);
    const double appMs = msBetween(tStart, Clock::now());

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary directory\n");
        return 1;
    }
    // A settings file as a previous session leaves it, so every window restores all keys.
    const QString ini = dir.filePath(QStringLiteral("serial.ini"));
    {
        vorn::SettingsStore seed(ini);
        seed.write(QStringLiteral("Mode"), 0);
        seed.write(QStringLiteral("IP"), QStringLiteral("192.168.1.100"));
        seed.write(QStringLiteral("Port"), 5025);
        seed.write(QStringLiteral("ColorInvert"), true);
        seed.write(QStringLiteral("Copy2Clip"), true);
        seed.write(QStringLiteral("CustomFilename"), QStringLiteral("0"));
        seed.write(QStringLiteral("Filename"), QStringLiteral("shot"));
        if (!seed.persist()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(ini));
            return 1;
        }
    }

    // The window's console lines would be timed too; they go nowhere while measuring.
    const auto previous = vorn::diag::setSink([](std::string_view) {});
    std::vector<Sample> samples;
    for (int i = 0; i < windows; ++i) {
        const auto s = openWindow(ini, persist);
        if (!s) {
            vorn::diag::setSink(previous);
            std::fprintf(stderr, "window %d: no paint or no restore within 5 s\n", i);
            return 1;
        }
        samples.push_back(*s);
    }
    vorn::diag::setSink(previous);

    std::vector<double> construct, paint, paintCpu, work, wall;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        construct.push_back(samples[i].construct);
        paint.push_back(samples[i].firstPaint);
        paintCpu.push_back(samples[i].firstPaintCpu);
        work.push_back(samples[i].restoreWork);
        wall.push_back(samples[i].restoreWall);
    }
    const auto row = [](const char* name, double first, const Stats& st) {
        std::printf("%-34s %10.2f %10.2f %10.2f %10.2f\n", name, first, st.median, st.min, st.max);
    };
    std::printf("QApplication + font: %.2f ms; settings file %s\n", appMs,
                persist ? "written after every restored setting, as the program does" : "not written (--no-persist)");
    std::printf("%d windows; first window of the process, then median / min / max of the other %zu (ms)\n", windows,
                samples.size() - 1);
    std::printf("%-34s %10s %10s %10s %10s\n", "", "first", "median", "min", "max");
    row("construction", samples[0].construct, stats(construct));
    row("first paint (after show)", samples[0].firstPaint, stats(paint));
    row("first paint, thread CPU time", samples[0].firstPaintCpu, stats(paintCpu));
    row("restore work", samples[0].restoreWork, stats(work));
    row("restore, end of construction on", samples[0].restoreWall, stats(wall));
    std::printf("save callback calls per window: %d\n", samples.back().saves);
    return 0;
}
