// Saving all at once or not at all, under numbered names that never replace a file.
#include "core/files/savefile.h"
#include "core/files/utf8path.h"
#include "support/diagcapture.h"
#include "support/readfile.h"
#include "support/tempdir.h"
#include "support/testbytes.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include "support/childprocess.h"
#endif

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vorn::files::FileName;
using vorn::files::saveScreenshot;
using vorn::test::DiagCapture;
using vorn::test::slurp;

using vorn::test::ramp;

class Save : public ::testing::Test {
protected:
    // Every name in the directory, hidden ones too, sorted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(vorn::files::utf8FromPath(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
    vorn::test::TempDir dir;
};

TEST_F(Save, ACustomNameReplacesItsFile)
{
    const std::string first = ramp(1000), second = ramp(10);
    const auto a = saveScreenshot(dir.path(), {"scope1.bmp", true}, first);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.value, dir.path() / "scope1.bmp");
    const auto b = saveScreenshot(dir.path(), {"scope1.bmp", true}, second);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b.value, a.value);
    EXPECT_TRUE(slurp(b.value) == second);
    EXPECT_EQ(files(), std::vector<std::string>{"scope1.bmp"});
}

// Past -9 too: the numbers are not a single digit.
TEST_F(Save, ATimeStampedNameNeverReplacesAFile)
{
    const FileName name{"VORN-2026-01-02-03-04-05.bmp", false};
    std::vector<std::string> written;
    std::vector<std::string> want{"VORN-2026-01-02-03-04-05.bmp"};
    for (std::size_t i = 1; i <= 12; ++i) {
        const auto r = saveScreenshot(dir.path(), name, ramp(i * 100));
        ASSERT_TRUE(r.ok());
        written.push_back(vorn::files::utf8FromPath(r.value.filename()));
        if (i > 1)
            want.push_back("VORN-2026-01-02-03-04-05-" + std::to_string(i) + ".bmp");
    }
    EXPECT_EQ(written, want);
    for (std::size_t i = 1; i <= 12; ++i)
        EXPECT_TRUE(slurp(dir.path() / written[i - 1]) == ramp(i * 100)) << i << ": no later save replaced it";
    std::sort(want.begin(), want.end());
    EXPECT_EQ(files(), want) << "no temporary file is left behind";
}

TEST_F(Save, WritersAtTheSameMomentGetAFileEach)
{
    constexpr int kWriters = 8;
    std::vector<vorn::files::Saved> results(kWriters);
    {
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                results[static_cast<std::size_t>(i)] = saveScreenshot(
                    dir.path(), {"VORN-2026-01-02-03-04-05.bmp", false}, ramp(5000 + static_cast<std::size_t>(i)));
            });
        for (auto& w : writers)
            w.join();
    }
    std::set<fs::path> paths;
    for (int i = 0; i < kWriters; ++i) {
        const auto& r = results[static_cast<std::size_t>(i)];
        ASSERT_TRUE(r.ok()) << i;
        paths.insert(r.value);
        EXPECT_TRUE(slurp(r.value) == ramp(5000 + static_cast<std::size_t>(i))) << i;
    }
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kWriters));
    EXPECT_EQ(files().size(), static_cast<std::size_t>(kWriters));
}

TEST_F(Save, PlacesThatCannotHoldTheFileFailWithALine)
{
    fs::create_directory(dir.path() / "taken.bmp");
    const struct {
        fs::path dir;
        std::string name;
    } cases[] = {
        {dir.path() / "missing", "a.bmp"}, // no such directory
        {dir.path(), "taken.bmp"},         // a directory holds the name
    };
    for (const auto& c : cases) {
        DiagCapture cap;
        const auto r = saveScreenshot(c.dir, {c.name, true}, "x");
        EXPECT_EQ(r, vorn::files::Saved(vorn::Failure::WriteFailed)) << c.name;
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"写文件异常"}) << c.name;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"taken.bmp"}) << "no temporary file is left behind";
}

TEST_F(Save, NamesOutsideAsciiAreKept)
{
    const auto r = saveScreenshot(dir.path(), {"示波器 截图.bmp", true}, "bmp");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(files(), std::vector<std::string>{"示波器 截图.bmp"});
    EXPECT_EQ(slurp(r.value), "bmp");
}

#ifdef _WIN32
// A write that the system cuts off part-way must leave the earlier file of that name as
// it was and nothing else. Wine has no disk quota to run into; here the bytes to write end
// in a page that cannot be read, so WriteFile fails once it reaches that page.
TEST_F(Save, AWriteCutOffPartWayLeavesTheEarlierFileAndNoOther)
{
    const std::string earlier = ramp(100);
    ASSERT_TRUE(saveScreenshot(dir.path(), {"scope1.bmp", true}, earlier).ok());
    SYSTEM_INFO system{};
    ::GetSystemInfo(&system);
    const std::size_t page = system.dwPageSize, readable = 64 * page;
    auto* bytes =
        static_cast<char*>(::VirtualAlloc(nullptr, readable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(bytes, nullptr);
    std::fill(bytes, bytes + readable, 'x');
    DWORD was = 0;
    ASSERT_TRUE(::VirtualProtect(bytes + readable, page, PAGE_NOACCESS, &was));
    for (const bool custom : {true, false}) {
        DiagCapture cap;
        const auto r = saveScreenshot(dir.path(), {"scope1.bmp", custom}, std::string_view(bytes, readable + page));
        EXPECT_FALSE(r.ok()) << "custom " << custom;
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"写文件异常"}) << "custom " << custom;
        EXPECT_EQ(files(), std::vector<std::string>{"scope1.bmp"}) << "custom " << custom;
        EXPECT_TRUE(slurp(dir.path() / "scope1.bmp") == earlier) << "custom " << custom;
    }
    ::VirtualFree(bytes, 0, MEM_RELEASE);
}
#else
// How a child that saved reports back.
constexpr int kSaidSuccess = 1, kOtherLine = 2, kCannotDropRoot = 3, kOtherReason = 4;
constexpr const char* kChildExits =
    "1: the save reported success; 2: another console line than its own; 4: another reason";

// A write that the system cuts off part-way (here a file size limit, which binds root
// too) must leave the earlier file of that name as it was and nothing else.
TEST_F(Save, AWriteCutOffPartWayLeavesTheEarlierFileAndNoOther)
{
    const std::string earlier = ramp(100);
    ASSERT_TRUE(saveScreenshot(dir.path(), {"scope1.bmp", true}, earlier).ok());
    for (const bool custom : {true, false}) {
        const int exit = vorn::test::exitOfChild([&] {
            vorn::test::limitFileSize(4096);
            DiagCapture cap;
            const auto r = saveScreenshot(dir.path(), {"scope1.bmp", custom}, ramp(1 << 20));
            const bool itsLine = cap.lines() == std::vector<std::string>{"写文件异常"};
            return r.ok()                                ? kSaidSuccess
                   : !itsLine                            ? kOtherLine
                   : r.why != vorn::Failure::WriteFailed ? kOtherReason
                                                         : 0;
        });
        EXPECT_EQ(exit, 0) << "custom " << custom << ": " << kChildExits;
        EXPECT_EQ(files(), std::vector<std::string>{"scope1.bmp"});
        EXPECT_TRUE(slurp(dir.path() / "scope1.bmp") == earlier);
    }
}

// Root writes into read-only directories, so there the child gives up root first.
TEST_F(Save, AReadOnlyDirectoryFailsWithItsLine)
{
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const int exit = vorn::test::exitOfChild([&] {
        constexpr uid_t kNobody = 65534;
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            return kCannotDropRoot;
        DiagCapture cap;
        const auto r = saveScreenshot(dir.path(), {"new.bmp", true}, "new");
        const bool itsLine = cap.lines() == std::vector<std::string>{"文件不可写"};
        return r.ok() ? kSaidSuccess : !itsLine ? kOtherLine : r.why != vorn::Failure::NotWritable ? kOtherReason : 0;
    });
    fs::permissions(dir.path(), fs::perms::owner_all);
    if (exit == kCannotDropRoot)
        GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(exit, 0) << kChildExits;
    EXPECT_TRUE(files().empty());
}
#endif

} // namespace
