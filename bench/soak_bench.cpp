// Soak of the capture window: one window, many captures against the simulated oscilloscope
// with faults drawn at random from a seeded generator, driven through the window's own
// controls as a person would. Every capture is checked (the info line, the file, the
// folder, serial.ini); resident memory and open descriptors are compared between the end
// of the warm-up and the end of the run. A descriptor leak or any wrong outcome makes the
// exit status 1; memory growth is only reported.
//
// Usage: soak_bench [--captures N] [--seed S] [--idle-ms MS]
//   N: captures, default 1000 (at least 11: the first 10 are the warm-up).
//   S: the generator's seed, default from the clock; printed first, so a run can be repeated.
//   MS: the window's reply limit (its TCP links' idle wait), default 300 ms instead of 10 s, so that
//       a silent instrument costs a fraction of a second per capture.
// Offscreen platform unless QT_QPA_PLATFORM is set. Linux only (/proc).

#include "core/diag.h"
#include "gui/capture_widget/viewmodel.h"
#include "gui/utils/appfont.h"
#include "support/scope_commands.h"
#include "support/scope_simulator.h"
#include "support/sim_socket.h"
#include "tools/settingsrestore.h"
#include "tools/settingsstore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;

constexpr int kWarmUp = 10;
// A capture that has not ended by then hangs: the longest fault costs well under a second.
constexpr auto kHangLimit = 60s;

enum class Kind { Good, Drip, Cut, Silent, Refused };
constexpr std::size_t kKinds = 5;
constexpr std::array<const char*, kKinds> kKindNames{"good", "slow drip", "cut-off block", "silent", "refused connect"};
// The warm-up meets every path once before anything is measured.
constexpr std::array<Kind, kKinds> kWarmUpOrder{Kind::Good, Kind::Cut, Kind::Silent, Kind::Refused, Kind::Drip};

const char* nameOf(Kind k) { return kKindNames[static_cast<std::size_t>(k)]; }

// Good captures are the majority; each fault comes about one capture in ten.
Kind drawKind(std::mt19937_64& rng)
{
    const int r = std::uniform_int_distribution<int>(0, 99)(rng);
    if (r < 60)
        return Kind::Good;
    if (r < 70)
        return Kind::Drip;
    if (r < 80)
        return Kind::Cut;
    if (r < 90)
        return Kind::Silent;
    return Kind::Refused;
}

ScopeBehaviour behaviourFor(Kind kind, std::mt19937_64& rng)
{
    ScopeBehaviour b;
    if (kind == Kind::Drip) {
        // 24 sends of 256 KiB: a few hundred ms for the screen, each pause far below the reply limit.
        b.chunkSize = 256 * 1024;
        b.pause = std::chrono::milliseconds(std::uniform_int_distribution<int>(10, 30)(rng));
    } else if (kind == Kind::Cut) {
        const std::size_t block =
            vorn::test::blockHeader(ScopeSimulator::screen().size()).size() + ScopeSimulator::screen().size();
        b.closeAfter = std::uniform_int_distribution<std::size_t>(1, block - 1)(rng);
    } else if (kind == Kind::Silent) {
        b.silent = true;
    }
    return b;
}

// Resident memory (VmRSS of /proc/self/status) in MiB; -1 when missing.
double residentMib()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:"))
            return static_cast<double>(std::atol(line.c_str() + 6)) / 1024;
    return -1;
}

// Counts the listing's own descriptor too, the same at every call.
int openDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

struct Figures {
    double rss = 0;     // MiB
    double trimmed = 0; // MiB, after the allocator has given back what it keeps free
    int descriptors = 0;
};

Figures measure()
{
    Figures f;
    f.rss = residentMib();
    ::malloc_trim(0);
    f.trimmed = residentMib();
    f.descriptors = openDescriptors();
    return f;
}

struct Tally {
    int tried = 0;
    int saved = 0;
    int failed = 0;
    double seconds = 0;
};

class Soak {
public:
    Soak(std::uint64_t seed, std::chrono::milliseconds idle)
        : rng_(seed),
          seed_(seed),
          store_(dir_.filePath(QStringLiteral("serial.ini")))
    {
        refused_ = vorn::test::sock::bindLoopback(0, false, refusedPort_); // bound, never listening
        previousSink_ = vorn::diag::setSink([this](std::string_view line) {
            std::lock_guard lock(consoleMutex_);
            console_.emplace_back(line);
        });
        vorn::link::net::SocketWaits waits = vorn::link::net::kDefaultTcpWaits;
        waits.idle = idle;
        vm_ = std::make_unique<vorn::gui::ViewModel>(&store_, [this] { store_.persist(); }, dir_.path(), waits);
        vm_->master()->show();
    }

    ~Soak()
    {
        vm_.reset();
        vorn::diag::setSink(previousSink_);
        vorn::test::sock::closeSocket(refused_);
    }

    bool ready() const { return dir_.isValid() && refused_ != vorn::test::sock::kNoSocket; }

    // The window's settings restore, then what a person sets up once: Ethernet, the
    // address and port, no clipboard copy, no inversion, a custom file name; initialise.
    bool setUp()
    {
        if (!QTest::qWaitFor([&] { return vm_->_link_type_cb->currentIndex() >= 0; }, 5000)) {
            std::fprintf(stderr, "the settings restore did not run\n");
            return false;
        }
        QComboBox* link = vm_->_link_type_cb.widget();
        link->setFocus();
        while (link->currentIndex() > 0)
            QTest::keyClick(link, Qt::Key_Up);
        // The clipboard would be Qt's in-process stand-in here, not the window's link.
        for (QCheckBox* off : {vm_->_copy_to_clipboard_check.widget(), vm_->_invert_check.widget()})
            if (off->isChecked())
                off->click();
        if (!vm_->_custom_filename_check->isChecked())
            vm_->_custom_filename_check->click();
        type(vm_->_ip_edit.widget(), QStringLiteral("127.0.0.1"));
        switchOn(0);
        return mismatches_ == 0;
    }

    void run(int captures)
    {
        std::atomic<int> current{0};
        std::atomic<Clock::rep> lastEnd{Clock::now().time_since_epoch().count()};
        std::atomic<bool> finished{false};
        std::thread watchdog([&] {
            while (!finished.load()) {
                std::this_thread::sleep_for(200ms);
                const Clock::time_point last{Clock::duration(lastEnd.load())};
                if (Clock::now() - last > kHangLimit) {
                    std::printf("HANG: seed %llu, capture %d: the window did not come back within %lld s\n",
                                static_cast<unsigned long long>(seed_), current.load(),
                                static_cast<long long>(std::chrono::seconds(kHangLimit).count()));
                    std::fflush(stdout);
                    std::_Exit(1);
                }
            }
        });

        const auto start = Clock::now();
        Clock::time_point measuredFrom;
        for (int n = 1; n <= captures; ++n) {
            current = n;
            Kind kind = Kind::Good; // the captures before each measurement end on a success
            if (n <= static_cast<int>(kKinds))
                kind = kWarmUpOrder[static_cast<std::size_t>(n - 1)];
            else if (n != kWarmUp && n != captures)
                kind = drawKind(rng_);
            captureOnce(n, kind);
            lastEnd = Clock::now().time_since_epoch().count();

            if (n == kWarmUp) {
                // Instrument off: its sockets and threads live in this process and are not the window's.
                sim_.reset();
                warm_ = measure();
                measuredFrom = Clock::now();
                switchOn(n);
            }
            if (n % 100 == 0)
                std::printf("... %d captures, %d mismatches\n", n, mismatches_);
        }
        sim_.reset();
        end_ = measure();
        total_ = std::chrono::duration<double>(Clock::now() - start).count();
        measured_ = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
        finished = true;
        watchdog.join();
        measuredCaptures_ = captures - kWarmUp;
    }

    // Prints the figures; true when every capture was as it should be and no descriptor leaked.
    bool report() const
    {
        std::printf("\n%-16s %7s %7s %7s %12s\n", "kind", "tried", "saved", "failed", "mean (ms)");
        Tally all;
        for (std::size_t k = 0; k < kKinds; ++k) {
            const Tally& t = tally_[k];
            std::printf("%-16s %7d %7d %7d %12.1f\n", kKindNames[k], t.tried, t.saved, t.failed,
                        t.tried ? 1e3 * t.seconds / t.tried : 0.0);
            all.tried += t.tried;
            all.saved += t.saved;
            all.failed += t.failed;
        }
        std::printf("%-16s %7d %7d %7d\n", "all", all.tried, all.saved, all.failed);
        std::printf("\ntime: %.1f s in all; %.1f captures/s after the warm-up (%d in %.1f s)\n", total_,
                    measuredCaptures_ / measured_, measuredCaptures_, measured_);
        std::printf("resident memory (VmRSS): %.1f MiB after the warm-up of %d, %.1f MiB at the end: %+.1f MiB; "
                    "after malloc_trim: %.1f, %.1f: %+.1f MiB (reported, not checked)\n",
                    warm_.rss, kWarmUp, end_.rss, end_.rss - warm_.rss, warm_.trimmed, end_.trimmed,
                    end_.trimmed - warm_.trimmed);
        std::printf("open descriptors: %d after the warm-up, %d at the end%s\n", warm_.descriptors, end_.descriptors,
                    end_.descriptors > warm_.descriptors ? "  LEAK" : "");
        std::printf("mismatches: %d\n", mismatches_);
        return mismatches_ == 0 && end_.descriptors <= warm_.descriptors;
    }

private:
    // A fresh instrument on a new port; the person types the port and initialises.
    void switchOn(int n)
    {
        sim_ = std::make_unique<ScopeSimulator>();
        port_ = QString::number(sim_->port());
        type(vm_->_port_edit.widget(), port_);
        initialise(n);
    }

    void initialise(int n)
    {
        press(vm_->_init_btn.widget());
        expect(n, info() == QStringLiteral("就绪"), "initialise did not say 就绪");
    }

    void captureOnce(int n, Kind kind)
    {
        {
            std::lock_guard lock(consoleMutex_);
            console_.clear();
        }
        kind_ = kind;
        sim_->setBehaviour({});
        if (!vm_->_capture_btn->isEnabled())
            initialise(n); // as a person must after a failure
        Tally& t = tally_[static_cast<std::size_t>(kind)];
        ++t.tried;
        const auto began = Clock::now();
        if (kind == Kind::Refused)
            refusedConnect(n, t);
        else
            capture(n, kind, t);
        t.seconds += std::chrono::duration<double>(Clock::now() - began).count();
        checkSettings(n);
    }

    void refusedConnect(int n, Tally& t)
    {
        type(vm_->_port_edit.widget(), QString::number(refusedPort_));
        press(vm_->_init_btn.widget());
        ++t.failed;
        expect(n, info() == QStringLiteral("连接创建失败"), "the refused connect was not shown");
        expect(n, !vm_->_capture_btn->isEnabled(), "capture is enabled without a link");
        expectFolder(n, {});
        type(vm_->_port_edit.widget(), port_);
        initialise(n);
    }

    void capture(int n, Kind kind, Tally& t)
    {
        const QString name = QStringLiteral("soak-%1").arg(n);
        type(vm_->_filename_edit.widget(), name);
        sim_->setBehaviour(behaviourFor(kind, rng_));
        press(vm_->_capture_btn.widget());
        const QString file = name + QStringLiteral(".bmp");
        const QString shown = info();
        const bool shouldSave = kind == Kind::Good || kind == Kind::Drip;
        if (shown == QStringLiteral("截图成功, 文件名:") + file) {
            ++t.saved;
            expect(n, shouldSave, "a faulty screen was reported saved");
            expectFolder(n, {file});
            QFile saved(dir_.filePath(file));
            expect(n,
                   saved.open(QIODevice::ReadOnly)
                       && saved.readAll() == QByteArray::fromStdString(ScopeSimulator::screen()),
                   "the saved file is not the instrument's screen");
            saved.close();
            saved.remove();
            expect(n, vm_->_capture_btn->isEnabled(), "capture is disabled after a success");
        } else {
            ++t.failed;
            expect(n, !shouldSave, "a good screen was not saved");
            expect(n, shown == QStringLiteral("截图失败, 连接可能中断, 请重新初始化"),
                   "unexpected info line: " + shown.toStdString());
            expectFolder(n, {});
            expect(n, !vm_->_capture_btn->isEnabled() && vm_->_init_btn->isEnabled(),
                   "after a failure initialise must be the way on");
        }
    }

    // The folder holds serial.ini and the given files only: no temporary file, no stray image.
    void expectFolder(int n, QStringList files)
    {
        files.append(QStringLiteral("serial.ini"));
        files.sort();
        QStringList found = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        found.sort();
        expect(n, found == files, "the folder holds: " + found.join(QStringLiteral(", ")).toStdString());
    }

    // serial.ini parses and holds the link as typed.
    void checkSettings(int n)
    {
        QSettings ini(dir_.filePath(QStringLiteral("serial.ini")), QSettings::IniFormat);
        expect(n, ini.status() == QSettings::NoError, "serial.ini does not parse");
        const vorn::SettingsStore reread(dir_.filePath(QStringLiteral("serial.ini")));
        const auto s = vorn::settings::readSettings(reread);
        expect(n, s.mode == 0 && s.ip == QStringLiteral("127.0.0.1") && QString::number(s.port) == port_,
               "serial.ini does not hold the link");
    }

    void expect(int n, bool ok, const std::string& what)
    {
        if (ok)
            return;
        ++mismatches_;
        std::printf("MISMATCH: seed %llu, capture %d (%s): %s\n", static_cast<unsigned long long>(seed_), n,
                    nameOf(kind_), what.c_str());
        std::lock_guard lock(consoleMutex_);
        for (const std::string& line : console_)
            std::printf("    console: %s\n", line.c_str());
    }

    QString info() const { return vm_->_info_label->text(); }

    // As a person types: the field's text selected and replaced, key by key.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    static void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    std::mt19937_64 rng_;
    std::uint64_t seed_;
    QTemporaryDir dir_;
    vorn::SettingsStore store_;
    std::unique_ptr<vorn::gui::ViewModel> vm_;
    std::unique_ptr<ScopeSimulator> sim_;
    QString port_;
    vorn::test::sock::Handle refused_ = vorn::test::sock::kNoSocket;
    std::uint16_t refusedPort_ = 0;
    vorn::diag::Sink previousSink_;
    std::mutex consoleMutex_;
    std::vector<std::string> console_; // this capture's console lines, shown with a mismatch
    Kind kind_ = Kind::Good;
    std::array<Tally, kKinds> tally_{};
    int mismatches_ = 0;
    Figures warm_, end_;
    double total_ = 0, measured_ = 0;
    int measuredCaptures_ = 0;
};

int usage()
{
    std::fprintf(stderr, "usage: soak_bench [--captures N (at least %d)] [--seed S] [--idle-ms MS]\n", kWarmUp + 1);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int captures = 1000;
    auto seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    long idleMs = 300;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--captures") == 0 && hasValue)
            captures = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0 && hasValue)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--idle-ms") == 0 && hasValue)
            idleMs = std::atol(argv[++i]);
        else
            return usage();
    }
    if (captures <= kWarmUp || idleMs <= 0)
        return usage();

    std::printf("soak_bench: seed %llu (repeat with --seed %llu), %d captures, the first %d a warm-up\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), captures, kWarmUp);
    std::printf("the window's reply limit is %ld ms here instead of 10 s, so a silent "
                "instrument costs %ld ms per capture\n",
                idleMs, idleMs);
    std::fflush(stdout);

    QApplication app(argc, argv);
    vorn::gui::useCjkFont(app);
    Soak soak(seed, std::chrono::milliseconds(idleMs));
    if (!soak.ready()) {
        std::fprintf(stderr, "cannot make the temporary folder or the refusing port\n");
        return 1;
    }
    if (!soak.setUp())
        return 1;
    soak.run(captures);
    return soak.report() ? 0 : 1;
}
