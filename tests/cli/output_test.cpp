// vorn-scpi with its standard output on a disk that takes nothing (/dev/full): a reply that
// cannot be written is a failure, never a success with the reply lost.

#include "core/instrument/instrument.h"
#include "support/scope_simulator.h"
#include "support/started_program.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using vorn::test::ScopeSimulator;
using vorn::test::StartedProgram;

TEST(CliOutput, AReplyThatCannotBeWrittenFailsTheProgram)
{
    ScopeSimulator sim;
    const std::string tcp = "127.0.0.1:" + std::to_string(sim.port());
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        // A short text: the disk refuses it only when the stream is flushed.
        {"a text reply", {"--tcp", tcp, "*IDN?"}},
        {"a block", {"--tcp", tcp, "--block", "-", std::string(vorn::instrument::kScreenQuery)}},
    };
    for (const auto& c : cases) {
        StartedProgram p(VORN_SCPI_EXE, c.args, StartedProgram::Stderr::Pipe, "/dev/full");
        EXPECT_EQ(p.finish(), 1) << c.name << "\n" << p.err();
        EXPECT_EQ(p.err(), "vorn-scpi: cannot write the reply\n") << c.name;
    }
}

// Whatever the mode: what it prints is its whole result. A capture's file is saved all the
// same, and the line on standard error names it.
TEST(CliOutput, OutputThatCannotBeWrittenFailsEveryMode)
{
    ScopeSimulator sim;
    vorn::test::TempDir dir;
    const std::string tcp = "127.0.0.1:" + std::to_string(sim.port());
    const std::string saved = (std::filesystem::path(dir.path()) / "shot.bmp").lexically_normal().string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"--version", {"--version"}, "vorn-scpi: cannot write the output\n"},
        {"--help", {"--help"}, "vorn-scpi: cannot write the output\n"},
        {"--capture", {"--tcp", tcp, "--capture", "--name", "shot", "--dir", dir.path().string()},
         "vorn-scpi: cannot write the name of the saved file " + saved + "\n"},
    };
    for (const auto& c : cases) {
        StartedProgram p(VORN_SCPI_EXE, c.args, StartedProgram::Stderr::Pipe, "/dev/full");
        EXPECT_EQ(p.finish(), 1) << c.name << "\n" << p.err();
        EXPECT_EQ(p.err(), c.err) << c.name;
    }
    EXPECT_TRUE(std::filesystem::exists(saved));
}

} // namespace
