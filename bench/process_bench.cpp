// Whole processes against the simulated oscilloscope program: vorn-scpi beside a plain C
// client of ours (plain_client.c), alternated in one run so that both see the same load.
// Each case runs as its own process; its CPU time (user + system) comes from wait4, its
// wall time from the clock around fork and wait. Medians over the rounds.
//
// The plain client with 32 KiB reads and `vorn-scpi --version` (start-up and exit only)
// are there to tell where a difference comes from.
//
// usage: process_bench [ROUNDS]   (default 21)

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
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Times {
    double wallMs;
    double cpuMs;
};

// Runs argv[0] with the other arguments, output to /dev/null; exits the benchmark when
// it fails.
Times run(const std::vector<std::string>& args)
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
        std::exit(1);
    }
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return {std::chrono::duration<double, std::milli>(wall).count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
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
    const auto [sim, port] = startSimulator();
    const fs::path dir = fs::temp_directory_path() / ("vorn-process-bench-" + std::to_string(::getpid()));
    const fs::path plainDir = dir / "plain";
    const fs::path captureDir = dir / "capture";
    fs::create_directories(plainDir);
    fs::create_directories(captureDir);
    const std::string tcp = "127.0.0.1:" + port;

    const std::vector<Case> cases = {
        {"plain client", {VORN_PLAIN_CLIENT_EXE, port}, {}},
        {"vorn-scpi --block /dev/null", {VORN_SCPI_EXE, "--tcp", tcp, "--block", "/dev/null", ":display:data?"}, {}},
        {"plain client + write", {VORN_PLAIN_CLIENT_EXE, port, (plainDir / "screen.bmp").string()}, plainDir},
        {"vorn-scpi --capture", {VORN_SCPI_EXE, "--tcp", tcp, "--capture", "--dir", captureDir.string()}, captureDir},
        {"plain client, 32 KiB reads", {VORN_PLAIN_CLIENT_EXE, "--chunk", "32768", port}, {}},
        {"vorn-scpi --version", {VORN_SCPI_EXE, "--version"}, {}},
    };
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
    return 0;
}
