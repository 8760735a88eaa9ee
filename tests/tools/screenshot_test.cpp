/*
 * Checks the two steps that put a screenshot on disk: shot::fileName picks a name and says in its
 * custom flag whether it is the user's own, and shot::save takes that pair and writes the bytes
 * into a directory. The flag carries the rule between them: a custom name replaces the file that
 * holds it, a time-stamped one moves on to a numbered name. The Save tests get a fresh temporary
 * directory each, and several compare the directory's whole file list as well as the bytes, so a
 * leftover file fails them.
 */
#include "tools/screenshot.h"
#include "support/diagcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace shot = vorn::screenshot;
using vorn::test::DiagCapture;

// Test bytes 3, 10, 17 and so on, modulo 256. A shorter ramp is a prefix of a longer one, so two
// ramps differ only in length.
std::string ramp(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// A file that cannot be opened reads as empty; the callers expect non-empty bytes, so a missing
// file still fails their comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(FileName, CustomOrTimeStamped)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    // The custom name counts only when the switch is on and the text is not empty. The extension
    // is added without looking for one, so "shot.bmp" becomes "shot.bmp.bmp".
    const struct {
        bool on;
        const char* custom;
        const char* name;
        bool replaces;
    } cases[] = {
        {false, "", "VORN-2026-03-04-05-06-07.bmp", false},
        {true, "", "VORN-2026-03-04-05-06-07.bmp", false},
        {false, "scope1", "VORN-2026-03-04-05-06-07.bmp", false},
        {true, "scope1", "scope1.bmp", true},
        {true, "shot.bmp", "shot.bmp.bmp", true},
        {true, "示波器 1", "示波器 1.bmp", true},
        {true, "CONFIG", "CONFIG.bmp", true}, // only the device names themselves are refused
        {true, "COM10", "COM10.bmp", true},
        {true, "my.con", "my.con.bmp", true},
    };
    for (const auto& c : cases) {
        const auto n = shot::fileName(c.on, QString::fromUtf8(c.custom), at);
        EXPECT_EQ(n.name, QString::fromUtf8(c.name)) << c.custom;
        EXPECT_EQ(n.custom, c.replaces) << c.custom;
    }
}

TEST(FileName, ANameThatCouldLeaveTheDirectoryOrThatWindowsCannotHoldIsNotUsed)
{
    const QDateTime at(QDate(2026, 12, 31), QTime(23, 59, 58));
    // Device names are refused in either case and with anything after the first dot, as in
    // "nul.tar.gz". A trailing dot or space and control characters are refused too.
    for (const char* bad : {"../escape", "/etc/passwd", "a\\b", "c:d", "x|y", "CON", "con", "Con.txt", "PRN",
                            "aux", "NUL", "nul.tar.gz", "COM1", "com9", "LPT1", "lpt9.bmp", "CON .x", "name.",
                            "name ", "tab\there", "bell\x07"}) {
        // A new capture for each name, so the count below is one line per refused name and not a
        // running total.
        DiagCapture cap;
        const auto n = shot::fileName(true, QString::fromUtf8(bad), at);
        EXPECT_EQ(n.name, "VORN-2026-12-31-23-59-58.bmp") << bad;
        EXPECT_FALSE(n.custom) << bad;
        EXPECT_EQ(cap.lines().size(), 1u) << bad;
    }
}

class Save : public ::testing::Test {
protected:
    // Hidden files are listed as well, so a temporary file whose name starts with a dot would show
    // up.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir;
};

TEST_F(Save, ACustomNameReplacesItsFile)
{
    // The second content is the shorter one: writing 10 bytes over 1000 without dropping the rest
    // would leave 1000 bytes and fail the comparison.
    const std::string first = ramp(1000), second = ramp(10);
    const auto a = shot::save(dir.path(), {"scope1.bmp", true}, first);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.path, QDir::toNativeSeparators(dir.filePath("scope1.bmp")));
    const auto b = shot::save(dir.path(), {"scope1.bmp", true}, second);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.path, a.path);
    EXPECT_EQ(readAll(b.path), QByteArray::fromStdString(second));
    EXPECT_EQ(files(), QStringList{"scope1.bmp"});
}

TEST_F(Save, ATimeStampedNameNeverReplacesAFile)
{
    // The same name goes in four times with the flag off. The first save gets it unchanged, the
    // next three get -2, -3 and -4 before the extension.
    const shot::FileName name{"VORN-2026-01-02-03-04-05.bmp", false};
    QStringList written;
    for (std::size_t i = 1; i <= 4; ++i) {
        const auto r = shot::save(dir.path(), name, ramp(i * 100));
        ASSERT_TRUE(r.ok);
        written << QFileInfo(r.path).fileName();
        EXPECT_EQ(readAll(r.path), QByteArray::fromStdString(ramp(i * 100))) << i;
    }
    QStringList want{"VORN-2026-01-02-03-04-05.bmp", "VORN-2026-01-02-03-04-05-2.bmp",
                     "VORN-2026-01-02-03-04-05-3.bmp", "VORN-2026-01-02-03-04-05-4.bmp"};
    EXPECT_EQ(written.join(' ').toStdString(), want.join(' ').toStdString());
    // The directory listing comes back sorted by name, and '-' sorts before '.', so "-05-2.bmp"
    // stands ahead of "-05.bmp". Without the sort the two lists would differ in order alone.
    want.sort();
    EXPECT_EQ(files().join(' ').toStdString(), want.join(' ').toStdString()) << "no temporary file is left behind";
}

TEST_F(Save, WritersAtTheSameMomentGetAFileEach)
{
    constexpr int kWriters = 8;
    // Sized before the threads start: each writer fills its own element, so the vector never moves
    // and needs no lock.
    std::vector<shot::SaveResult> results(kWriters);
    {
        // The jthreads join when this block ends, so every result is complete before the checks
        // below read it.
        std::vector<std::jthread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                results[static_cast<std::size_t>(i)] =
                    shot::save(dir.path(), {"VORN-2026-01-02-03-04-05.bmp", false}, ramp(5000 + static_cast<std::size_t>(i)));
            });
    }
    // The lengths 5000 to 5007 tell the writers apart, and eight distinct paths show that no two
    // were given the same file.
    QSet<QString> paths;
    for (int i = 0; i < kWriters; ++i) {
        const auto& r = results[static_cast<std::size_t>(i)];
        ASSERT_TRUE(r.ok) << i;
        paths.insert(r.path);
        EXPECT_EQ(readAll(r.path), QByteArray::fromStdString(ramp(5000 + static_cast<std::size_t>(i)))) << i;
    }
    EXPECT_EQ(paths.size(), kWriters);
    EXPECT_EQ(files().size(), kWriters);
}

// A write that the system cuts off part-way (here a file size limit, which binds root
// too) must leave the earlier file of that name as it was and nothing else.
TEST_F(Save, AWriteCutOffPartWayLeavesTheEarlierFileAndNoOther)
{
    const std::string earlier = ramp(100);
    ASSERT_TRUE(shot::save(dir.path(), {"scope1.bmp", true}, earlier).ok);
    // Both ways of saving start from the same existing file: true would replace it, false would
    // take a numbered name beside it.
    for (const bool custom : {true, false}) {
        // The limit is set in a child because a lowered hard limit cannot be raised again by an
        // ordinary process and would bind the tests that follow.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // With SIGXFSZ ignored, a write past the limit returns an error to save instead of killing
        // the child.
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            // 4096 bytes against the 1048576 to be saved: the write can begin but cannot finish.
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            vorn::diag::setSink([](std::string_view) {});
            // The exit status is 0 when save reports failure, which is the wanted result. _exit
            // skips destructors and exit handlers, so the child does not delete the directory that
            // the parent still checks.
            const auto r = shot::save(dir.path(), {"scope1.bmp", custom}, ramp(1 << 20));
            ::_exit(r.ok ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the cut-off save reported success";
        EXPECT_EQ(files(), QStringList{"scope1.bmp"});
        EXPECT_EQ(readAll(dir.filePath("scope1.bmp")), QByteArray::fromStdString(earlier));
    }
}

TEST_F(Save, AReadOnlyDirectoryFailsWithItsLine)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    // The directory can still be entered and listed, but no file can be created in it.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    DiagCapture cap;
    const auto r = shot::save(dir.path(), {"new.bmp", true}, "new");
    // Write permission comes back before the checks, so the fixture can remove its directory
    // whatever they find.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.path.isEmpty());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"文件不可写"});
}

TEST_F(Save, PlacesThatCannotHoldTheFileFailWithALine)
{
    // This directory does not appear in files(), which lists files only, so the list expected at
    // the end is empty.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.bmp"));
    const struct {
        QString dir;
        QString name;
    } cases[] = {
        {dir.filePath("missing"), "a.bmp"}, // no such directory
        {dir.path(), "taken.bmp"},          // a directory holds the name
    };
    for (const auto& c : cases) {
        DiagCapture cap;
        const auto r = shot::save(c.dir, {c.name, true}, "x");
        EXPECT_FALSE(r.ok) << c.name.toStdString();
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"写文件异常"}) << c.name.toStdString();
    }
    EXPECT_EQ(files(), QStringList{}) << "no temporary file is left behind";
}

} // namespace
