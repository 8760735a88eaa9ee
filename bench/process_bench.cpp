// Whole processes against the simulated oscilloscope program: vorn-scpi beside a plain C
// client of ours (plain_client.c), alternated in one run so that both see the same load.
// Each case runs as its own process; its CPU time (user + system) comes from wait4, its
// wall time from the clock around fork and wait. Medians over the rounds.
//
// The plain client with 32 KiB reads and `vorn-scpi --version` (start-up and exit only)
// are there to tell where a difference comes from. Another build's vorn-scpi, when given,
// runs beside ours in the same rounds (before and after a change, under the same load).
// Where strace is installed, the receives and the waits (poll) of one run of each screen
// read are counted too.
//
// Measured on loopback, the 6 MB screen, the two builds beside each other: a poll before
// every receive made 197 receives and 198 polls per screen; trying the receive first makes
// 197 or 198 (one or two find nothing yet) and 1 or 2 polls; the plain client makes 4 to 7
// receives. The polls cost little: CPU 8.67 -> 8.45 ms (medians of 300 alternated runs
// each), 1.59x to 1.66x the plain client's before and 1.62x to 1.69x after in runs of 41
// and 101 rounds, that is within what one run of this bench can tell apart.
//
// usage: process_bench [ROUNDS [OTHER_VORN_SCPI]]   (default 21 rounds)

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Times {
    double wallMs;
    double cpuMs;
};

// Runs argv[0] with the other arguments, output to /dev/null; nullopt, said on standard
// error, when it fails.
std::optional<Times> tryRun(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "process_bench: %s failed (status %d)\n", args[0].c_str(), status);
        return std::nullopt;
    }
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return Times{std::chrono::duration<double, std::milli>(wall).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

// The same; exits the benchmark when it fails.
Times run(const std::vector<std::string>& args)
{
    const std::optional<Times> t = tryRun(args);
    if (!t)
        std::exit(1);
    return *t;
}

// The simulator program on a free port; its pid and port.
std::pair<pid_t, std::string> startSimulator()
{
    int out[2];
    if (::pipe(out) != 0)
        std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(VORN_SCOPE_SIM_EXE, VORN_SCOPE_SIM_EXE, "--port", "0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (colon == std::string::npos) {
        std::fprintf(stderr, "process_bench: the simulator did not start\n");
        std::exit(1);
    }
    return {pid, line.substr(colon + 1)};
}

// Where PATH has the program; empty when it has not.
fs::path onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    for (std::string_view rest = path ? path : ""; !rest.empty();) {
        const auto colon = rest.find(':');
        const fs::path candidate = fs::path(rest.substr(0, colon)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

// How often one run of args calls each of the system calls (strace's summary, every
// thread); nullopt when strace cannot trace here.
std::optional<std::map<std::string, long>> callsOf(const fs::path& strace, const std::vector<std::string>& args,
                                                   const fs::path& summary, const char* calls)
{
    std::vector<std::string> traced = {
        strace.string(), "-f", "-c", "-U", "calls,name", "-e", std::string("trace=") + calls, "-o", summary.string()};
    traced.insert(traced.end(), args.begin(), args.end());
    if (!tryRun(traced))
        return std::nullopt;
    std::map<std::string, long> counted;
    std::ifstream in(summary);
    long n = 0;
    std::string name;
    for (std::string line; std::getline(in, line);)
        if (std::istringstream(line) >> n >> name && name != "total")
            counted[name] = n;
    return counted;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path clear; // emptied before every run, so that every save makes a new file
};

struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string other = argc > 2 ? argv[2] : "";
    const auto [sim, port] = startSimulator();
    const fs::path dir = fs::temp_directory_path() / ("vorn-process-bench-" + std::to_string(::getpid()));
    const fs::path plainDir = dir / "plain";
    const fs::path captureDir = dir / "capture";
    fs::create_directories(plainDir);
    fs::create_directories(captureDir);
    const std::string tcp = "127.0.0.1:" + port;

    std::vector<Case> cases = {
        {"plain client", {VORN_PLAIN_CLIENT_EXE, port}, {}},
        {"vorn-scpi --block /dev/null", {VORN_SCPI_EXE, "--tcp", tcp, "--block", "/dev/null", ":display:data?"}, {}},
        {"plain client + write", {VORN_PLAIN_CLIENT_EXE, port, (plainDir / "screen.bmp").string()}, plainDir},
        {"vorn-scpi --capture", {VORN_SCPI_EXE, "--tcp", tcp, "--capture", "--dir", captureDir.string()}, captureDir},
        {"plain client, 32 KiB reads", {VORN_PLAIN_CLIENT_EXE, "--chunk", "32768", port}, {}},
        {"vorn-scpi --version", {VORN_SCPI_EXE, "--version"}, {}},
    };
    if (!other.empty())
        cases.push_back(
            {"other vorn-scpi --block", {other, "--tcp", tcp, "--block", "/dev/null", ":display:data?"}, {}});
    std::vector<Samples> samples(cases.size());
    for (int round = -1; round < rounds; ++round) { // round -1 warms the caches up
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(std::max(round, 0))) % cases.size();
            if (!cases[i].clear.empty())
                for (const auto& entry : fs::directory_iterator(cases[i].clear))
                    fs::remove(entry.path());
            const Times t = run(cases[i].args);
            if (round >= 0) {
                samples[i].wall.push_back(t.wallMs);
                samples[i].cpu.push_back(t.cpuMs);
            }
        }
    }
    // Counted apart from the timed runs, which strace would slow down.
    std::vector<std::map<std::string, long>> calls;
    const fs::path strace = onPath("strace");
    const std::vector<std::size_t> screenReads =
        other.empty() ? std::vector<std::size_t>{0, 1} : std::vector<std::size_t>{0, 1, cases.size() - 1};
    for (std::size_t k = 0; !strace.empty() && k < screenReads.size(); ++k) {
        auto counted = callsOf(strace, cases[screenReads[k]].args, dir / "calls", "recvfrom,poll");
        if (!counted) {
            calls.clear();
            break;
        }
        calls.push_back(std::move(*counted));
    }
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    fs::remove_all(dir);

    std::printf("%d rounds, medians\n%-30s %10s %10s\n", rounds, "", "wall ms", "CPU ms");
    for (std::size_t i = 0; i < cases.size(); ++i)
        std::printf("%-30s %10.2f %10.2f\n", cases[i].name, median(samples[i].wall), median(samples[i].cpu));
    const auto ratio = [&](std::size_t ours, std::size_t plain, double target) {
        const double wall = median(samples[ours].wall) / median(samples[plain].wall);
        const double cpu = median(samples[ours].cpu) / median(samples[plain].cpu);
        std::printf("%-30s wall %.2fx, CPU %.2fx of %s (target: at most %.1fx) %s\n", cases[ours].name, wall, cpu,
                    cases[plain].name, target, wall <= target && cpu <= target ? "met" : "NOT MET");
    };
    ratio(1, 0, 1.1);
    ratio(3, 2, 1.2);
    if (!other.empty()) {
        const std::size_t o = cases.size() - 1;
        std::printf("%-30s CPU %.2fx of %s\n", cases[o].name, median(samples[o].cpu) / median(samples[0].cpu),
                    cases[0].name);
    }
    if (calls.empty())
        std::printf("(no count of receives and waits: strace is not installed or cannot trace)\n");
    else
        std::printf("one run, strace -f -c         %10s %10s\n", "receives", "polls");
    for (std::size_t k = 0; k < calls.size(); ++k)
        std::printf("%-30s %10ld %10ld\n", cases[screenReads[k]].name, calls[k]["recvfrom"], calls[k]["poll"]);
    return 0;
}
