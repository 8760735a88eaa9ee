// vorn-pearch: the header reading on damaged and minimal files made here, and the program
// on real executables from both MinGW compilers.

#include "pearch/pearch.h"
#include "support/program_run.h"
#include "support/tempdir.h"
#include "vorn/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using vorn::pearch::PeFailure;
using vorn::test::Outcome;

// Gives the low `bytes` bytes of v, lowest first: turn i shifts right by 8 * i and keeps one byte,
// so le(0x8664, 2) is 0x64 0x86. `bytes` must not exceed 4, since shifting a 32-bit value by 32
// bits is undefined.
std::string le(std::uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// The length is spelt out because a string made from the literal alone would end at the first NUL,
// after "PE".
const std::string kSignature("PE\0\0", 4);

// A 64-byte DOS header: "MZ", zeros, and the PE header's offset at 0x3C.
std::string dosHeader(std::uint32_t peOffset)
{
    std::string h(64, '\0');
    h[0] = 'M';
    h[1] = 'Z';
    // Four bytes replace four, so the header keeps its 64 bytes: the field at 0x3C (60) is the
    // last one in it.
    h.replace(0x3C, 4, le(peOffset, 4));
    return h;
}

// A DOS header pointing right behind itself, followed by `pe`.
std::string withPeHeader(const std::string& pe) { return dosHeader(64) + pe; }

// Nothing inside is escaped, so s must not contain a single quote itself.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// GoogleTest builds a new fixture object for each test, so the files one test writes are not there
// for the next.
class Pearch : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) const
    {
        const fs::path p = dir / name;
        // Binary mode keeps a 0x0A among the bytes from being translated on systems that do so.
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is handed out.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    Outcome run(const std::string& args) const { return vorn::test::runProgram(VORN_PEARCH_EXE, args, dir); }

    // Must stay declared before dir, which is initialised from it: members are built in the order
    // of their declaration.
    vorn::test::TempDir tmp;
    const fs::path& dir = tmp.path();
};

// Each row's bytes go through a real file, and four things have to agree: the reason, the machine,
// the reading's truth value and its description.
TEST_F(Pearch, ReadsTheMachineOrSaysWhyNot)
{
    // The machine is 0 in the rows that expect a fault, so no half-read value may be left in the
    // reading. The text is compared whole.
    struct Case {
        const char* name;
        std::string bytes;
        PeFailure fault;
        std::uint16_t machine;
        const char* text;
    };
    // The rows fix which fault wins when several apply. "M" alone lacks the signature while "MZ"
    // alone is truncated, so the signature is judged before the length; likewise "X" is a wrong PE
    // signature but "PE" a cut one. An offset equal to the file size, 64 of 64, is already
    // outside. The huge offset would wrap in 32-bit arithmetic: 0xFFFFFFFF plus the 6 bytes of
    // signature and machine gives 5, which would seem to fit in 70 bytes.
    const Case cases[] = {
        {"empty", "", PeFailure::EmptyFile, 0, "not a PE file (empty)"},
        {"mz-only", "MZ", PeFailure::TruncatedDosHeader, 0, "truncated (2 bytes, shorter than the 64-byte DOS header)"},
        {"one-byte", "M", PeFailure::NoMz, 0, "not a PE file (no MZ signature)"},
        {"elf",
         "\x7f"
         "ELF"
             + std::string(124, '\0'),
         PeFailure::NoMz, 0, "not a PE file (no MZ signature)"},
        {"offset-beyond-end", dosHeader(0x1000) + std::string(64, '\0'), PeFailure::OffsetOutside, 0,
         "PE header offset 0x1000 points outside the file (128 bytes)"},
        {"offset-at-end", dosHeader(64), PeFailure::OffsetOutside, 0,
         "PE header offset 0x40 points outside the file (64 bytes)"},
        {"huge-offset", dosHeader(0xFFFFFFFF) + kSignature + le(0x8664, 2), PeFailure::OffsetOutside, 0,
         "PE header offset 0xffffffff points outside the file (70 bytes)"},
        {"cut-in-signature", withPeHeader("PE"), PeFailure::TruncatedPeHeader, 0,
         "truncated (ends before the machine field of the PE header at offset 0x40)"},
        {"cut-before-machine", withPeHeader(kSignature + "\x64"), PeFailure::TruncatedPeHeader, 0,
         "truncated (ends before the machine field of the PE header at offset 0x40)"},
        {"short-wrong-signature", withPeHeader("X"), PeFailure::NoPeSignature, 0,
         "not a PE file (no PE signature at offset 0x40)"},
        {"wrong-signature", withPeHeader("NE" + le(0, 2) + le(0x14c, 2)), PeFailure::NoPeSignature, 0,
         "not a PE file (no PE signature at offset 0x40)"},
        {"arm64", withPeHeader(kSignature + le(0xaa64, 2)), PeFailure::None, 0xaa64, "other machine 0xaa64"},
        {"x86", withPeHeader(kSignature + le(0x14c, 2)), PeFailure::None, 0x14c, "32-bit (x86, machine 0x14c)"},
        {"x86-64", withPeHeader(kSignature + le(0x8664, 2)), PeFailure::None, 0x8664, "64-bit (x86-64, machine 0x8664)"},
        // As linkers write them: a DOS stub before the PE header, the rest of the file after it.
        {"x86-64-with-stub",
         dosHeader(0x80) + std::string(0x40, 'x') + kSignature + le(0x8664, 2) + std::string(4096, 'y'), PeFailure::None,
         0x8664, "64-bit (x86-64, machine 0x8664)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name doubles as the file's name, so it has to be valid as one.
        const vorn::pearch::Reading r = vorn::pearch::readMachine(write(c.name, c.bytes));
        EXPECT_EQ(r.why, c.fault);
        EXPECT_EQ(r.value.machine, c.machine);
        EXPECT_EQ(static_cast<bool>(r), c.fault == PeFailure::None);
        EXPECT_EQ(vorn::pearch::describe(r), c.text);
    }
}

// The words in brackets are the system's own error messages, so these expectations hold on a POSIX
// system with English messages.
TEST_F(Pearch, SaysWhyAFileCannotBeRead)
{
    vorn::pearch::Reading r = vorn::pearch::readMachine(dir / "missing.exe");
    EXPECT_EQ(r.why, PeFailure::CannotOpen);
    EXPECT_EQ(vorn::pearch::describe(r), "cannot open (No such file or directory)");

    // A directory gets past the opening and fails at the first read, hence a different reason from
    // the missing file's.
    r = vorn::pearch::readMachine(dir);
    EXPECT_EQ(r.why, PeFailure::ReadFailed);
    EXPECT_EQ(vorn::pearch::describe(r), "cannot read (Is a directory)");
}

TEST_F(Pearch, TellsTheTwoMinGwBuildsApart)
{
    const Outcome r = run(quoted(VORN_PROBE32_EXE) + " " + quoted(VORN_PROBE64_EXE));
    EXPECT_EQ(r.exit, 0);
    // One line for each file in the order of the arguments, compared whole, so additional output
    // fails the test too.
    EXPECT_EQ(r.out, std::string(VORN_PROBE32_EXE) + ": 32-bit (x86, machine 0x14c)\n" + VORN_PROBE64_EXE
                         + ": 64-bit (x86-64, machine 0x8664)\n");
    EXPECT_EQ(r.err, "");
}

// The two bad files stand between two good ones: the 32-bit probe's line appears only if the
// program goes on after a failure, while the exit status still remembers it.
TEST_F(Pearch, ReadsEveryFileAndFailsWhenOneCannotBeRead)
{
    // A bare 64-byte DOS header whose offset, 0x200 or 512, lies past its end.
    const std::string damaged = write("damaged.exe", dosHeader(0x200)).string();
    const std::string missing = (dir / "missing.exe").string();
    const Outcome r =
        run(quoted(VORN_PROBE64_EXE) + " " + quoted(damaged) + " " + quoted(missing) + " " + quoted(VORN_PROBE32_EXE));
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, std::string(VORN_PROBE64_EXE) + ": 64-bit (x86-64, machine 0x8664)\n" + VORN_PROBE32_EXE
                         + ": 32-bit (x86, machine 0x14c)\n");
    // Failures go to standard error with the program's name in front, leaving standard output to
    // the results alone.
    EXPECT_EQ(r.err, "vorn-pearch: " + damaged + ": PE header offset 0x200 points outside the file (64 bytes)\n"
                         + "vorn-pearch: " + missing + ": cannot open (No such file or directory)\n");
}

TEST_F(Pearch, AnswersUsageHelpAndVersion)
{
    struct Case {
        std::string args;
        int exit;
        std::string outStart; // empty: no output at all
        std::string errStart;
    };
    // Status 2 stands for a wrong command line, 1 for a file that could not be read. The row with
    // "--bogus" also names a good file and expects no output: an unknown option stops the program
    // before it reports on any file.
    const Case cases[] = {
        {"", 2, "", "vorn-pearch: no file given\nUsage: vorn-pearch "},
        {"--bogus " + quoted(VORN_PROBE64_EXE), 2, "", "vorn-pearch: unknown option '--bogus'\nUsage: "},
        {"--help", 0, "Usage: vorn-pearch ", ""},
        {"--version", 0, std::string("vorn-pearch ") + vorn::kVersion + "\n", ""},
        // After "--" a name that looks like an option is a file.
        {"-- --help", 1, "", "vorn-pearch: --help: cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.exit, c.exit);
        // An empty start needs its own check, because every string starts with the empty one and
        // unexpected output would pass.
        EXPECT_TRUE(c.outStart.empty() ? r.out.empty() : r.out.starts_with(c.outStart)) << r.out;
        EXPECT_TRUE(c.errStart.empty() ? r.err.empty() : r.err.starts_with(c.errStart)) << r.err;
    }
    // The table compares only beginnings; this makes sure nothing follows the version line.
    EXPECT_EQ(run("--version").out, std::string("vorn-pearch ") + vorn::kVersion + "\n");
}

} // namespace
