#include "tools/screenshot.h"
#include "support/diagcapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace shot = vorn::screenshot;
using vorn::test::DiagCapture;

std::string ramp(std::size_t n)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(InvertColors, KeepsTheFirst65BytesAndInvertsTheRest)
{
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{64}, std::size_t{65}, std::size_t{66},
                          std::size_t{73}, std::size_t{6220854}}) {
        const std::string in = ramp(n);
        const std::string out = shot::invertColors(in);
        ASSERT_EQ(out.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto b = static_cast<unsigned char>(in[i]);
            const auto want = i < 65 ? b : static_cast<unsigned char>(255 - b);
            ASSERT_EQ(static_cast<unsigned char>(out[i]), want) << "size " << n << " offset " << i;
        }
    }
}

TEST(FileName, CustomOrTimeStamped)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(shot::fileName(false, "", at), "VORN-2026-03-04-05-06-07.bmp");
    EXPECT_EQ(shot::fileName(true, "", at), "VORN-2026-03-04-05-06-07.bmp");
    EXPECT_EQ(shot::fileName(false, "scope1", at), "VORN-2026-03-04-05-06-07.bmp");
    EXPECT_EQ(shot::fileName(true, "scope1", at), "scope1.bmp");
    EXPECT_EQ(shot::fileName(true, "shot.bmp", at), "shot.bmp.bmp");
    EXPECT_EQ(shot::fileName(true, "示波器 1", at), "示波器 1.bmp");
}

TEST(FileName, ANameThatCouldLeaveTheDirectoryIsNotUsed)
{
    const QDateTime at(QDate(2026, 12, 31), QTime(23, 59, 58));
    for (const char* bad : {"../escape", "/etc/passwd", "a\\b", "c:d", "x|y"}) {
        DiagCapture cap;
        EXPECT_EQ(shot::fileName(true, QString::fromUtf8(bad), at), "VORN-2026-12-31-23-59-58.bmp") << bad;
        EXPECT_EQ(cap.lines().size(), 1u) << bad;
    }
}

TEST(Save, WritesTheBytesAndReplacesAnEarlierFile)
{
    QTemporaryDir dir;
    const std::string first = ramp(1000), second = ramp(10);
    const auto a = shot::save(dir.path(), "scope1.bmp", first);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.path, QDir::toNativeSeparators(dir.filePath("scope1.bmp")));
    const auto b = shot::save(dir.path(), "scope1.bmp", second);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(readAll(b.path), QByteArray::fromStdString(second));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"scope1.bmp"});
}

TEST(Save, AReadOnlyDirectoryFailsWithALine)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only directories";
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    DiagCapture cap;
    const auto r = shot::save(dir.path(), "new.bmp", "new");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.path.isEmpty());
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_TRUE(cap.lines()[0] == "文件不可写" || cap.lines()[0] == "写文件异常") << cap.lines()[0];
}

TEST(Save, PlacesThatCannotHoldTheFileFailWithALine)
{
    QTemporaryDir dir;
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
        const auto r = shot::save(c.dir, c.name, "x");
        EXPECT_FALSE(r.ok) << c.name.toStdString();
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"写文件异常"}) << c.name.toStdString();
    }
}

} // namespace
