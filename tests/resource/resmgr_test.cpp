/*
 * Checks the process-wide resource store from both sides: a refused call must return false, write
 * one diagnostic line and change nothing, while an accepted one must keep the keys in their
 * expected order. ResStoreTest reloads the two initial tags around each ResMgrTest case, so
 * entries set by one case don't reach the next. The directory given to init() lies outside that
 * reset, so cases that register files first call init() with their own temp directory.
 */
#include "resstore.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace vorn::test {
namespace {

using resource::ResDict;
using resource::ResMgr;
using resource::ResValue;

// init() cannot be undone, so the refusal is checked in a new process of this program
// (gtest's "threadsafe" death test starts one), where nothing has called it.
TEST(ResMgrBeforeInit, RegisterIsRefusedEvenWithAnAbsolutePath)
{
    QTemporaryDir tmp;
    // The file exists and its path is absolute, so neither a missing file nor a relative path can
    // explain the refusal.
    const QString file = tmp.filePath("a.bin");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Assertions made in the child don't reach the parent's results, so the three conditions are
    // folded into the exit status: 0 only when the call is refused, its line is the whole output
    // and the key was not stored.
    EXPECT_EXIT(
        {
            DiagCapture diag;
            const bool registered = ResMgr().register_("images/a", file);
            const bool refusedWithItsLine =
                !registered && diag.lines() == std::vector<std::string>{"资源路径未初始化完成"};
            std::exit(refusedWithItsLine && !ResMgr().get(u"images/a") ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

using ResMgrTest = ResStoreTest;

// One refused call; message must be the entire diagnostic output, so a second line fails the row
// too.
struct Refusal {
    const char* name;
    std::function<bool(const QTemporaryDir& tmp)> call;
    std::string message;
};

TEST_F(ResMgrTest, RefusalsWriteTheirMessageAndLeaveTheStore)
{
    ASSERT_TRUE(QDir(tmp.path()).mkdir("sub"));
    writeFile("a.bin", "a");
    // Without init() first, register_() would be refused for that reason and the path check would
    // go untested.
    const auto initTmp = [](const QTemporaryDir& t) { return ResMgr::init(t.path()); };
    // Some rows fail two checks at once to fix their order: with neither tag nor version only the
    // tag is reported, and a relative path to nothing is reported as not existing, not as
    // relative.
    const std::vector<Refusal> table = {
        {"no tag, no version: only the tag is reported",
         [](auto&) {
             return ResMgr().loadFromDict({{"images/x", QByteArray("x")}});
         },
         "校验资源失败"},
        {"wrong tag",
         [](auto&) {
             return ResMgr().loadFromDict({{"magic_key", qint64(15216)}, {"version", 1.0}});
         },
         "校验资源失败"},
        {"tag as bytes",
         [](auto&) {
             // The digits are right but the type is not: bytes don't count as a number.
             return ResMgr().loadFromDict({{"magic_key", QByteArray("15215")}, {"version", 1.0}});
         },
         "校验资源失败"},
        {"no version",
         [](auto&) {
             return ResMgr().loadFromDict({{"magic_key", qint64(15215)}});
         },
         "校验资源版本失败"},
        {"version 2.0",
         [](auto&) {
             return ResMgr().loadFromDict({{"magic_key", qint64(15215)}, {"version", 2.0}});
         },
         "校验资源版本失败"},
        {"init on nothing", [](auto& t) { return ResMgr::init(t.filePath("missing")); },
         "资源查找路径应设置为已经存在的目录"},
        {"init on a file", [](auto& t) { return ResMgr::init(t.filePath("a.bin")); },
         "资源查找路径应设置为已经存在的目录"},
        {"init relative, existing", [](auto&) { return ResMgr::init("."); }, "资源查找路径应设置为绝对路径"},
        {"init relative, missing", [](auto&) { return ResMgr::init("vorn-no-such-dir"); },
         "资源查找路径应设置为已经存在的目录"},
        {"register a directory", [&](auto& t) { return initTmp(t) && ResMgr().register_("k", "sub"); }, "路径应为文件"},
        {"register a missing file", [&](auto& t) { return initTmp(t) && ResMgr().register_("k", "none.png"); },
         "路径应为文件"},
#ifdef __linux__
        // A regular file that opens but cannot be read from its start.
        {"register an unreadable file",
         [&](auto& t) { return initTmp(t) && ResMgr().register_("k", "/proc/self/mem"); }, "注册文件资源有异常"},
        // procfs takes no new files.
        {"pack where no file can be made", [](auto&) { return ResMgr().pack("/proc/vorn-res.cpp"); }, "导出资源有异常"},
#endif
        {"pack to a relative path", [](auto&) { return ResMgr().pack("res.cpp"); }, "导出必须是绝对路径"},
        {"pack into a missing directory", [](auto& t) { return ResMgr().pack(t.filePath("none/res.cpp")); },
         "导出文件所在目录不存在"},
        {"pack onto a directory", [](auto& t) { return ResMgr().pack(t.filePath("sub")); }, "导出路径应该为文件"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const QString before = ResMgr().toString();
        DiagCapture diag;
        EXPECT_FALSE(row.call(tmp));
        EXPECT_EQ(diag.lines(), std::vector<std::string>{row.message});
        EXPECT_EQ(ResMgr().toString(), before);
        // toString() gives keys without values, so a changed tag value would pass the comparison
        // above.
        EXPECT_EQ(ResMgr().get(u"magic_key"), ResValue(qint64(15215)));
    }
}

TEST_F(ResMgrTest, NewStoreHoldsTheTwoTagsOnly)
{
    DiagCapture diag;
    EXPECT_EQ(ResMgr().toString(), "[magic_key, version]");
    EXPECT_EQ(ResMgr().get(u"magic_key"), ResValue(qint64(15215)));
    EXPECT_EQ(ResMgr().get(u"version"), ResValue(1.0));
    EXPECT_FALSE(ResMgr().get(u"images/button/refresh_n"));
    // Asking for an absent key is silent: the result is empty and no line is written.
    EXPECT_TRUE(diag.lines().empty());
}

TEST_F(ResMgrTest, TagsCompareByNumericValue)
{
    ResMgr mgr;
    EXPECT_TRUE(mgr.loadFromDict({{"version", qint64(1)}, {"magic_key", 15215.0}}));
    EXPECT_EQ(mgr.toString(), "[version, magic_key]");
    // The value keeps the type it was loaded with: an integer 1 passes the version check but is
    // not turned into 1.0.
    EXPECT_EQ(mgr.get(u"version"), ResValue(qint64(1)));
}

TEST_F(ResMgrTest, LoadFromDictReplacesTheWholeStore)
{
    ResMgr mgr;
    ASSERT_TRUE(mgr._set("images/old", "old"));
    EXPECT_TRUE(mgr.loadFromDict({{"images/new", QByteArray("new")}, {"magic_key", qint64(15215)}, {"version", 1.0}}));
    EXPECT_FALSE(mgr.get(u"images/old"));
    // The order comes from the loaded dict; the old store had the tags first.
    EXPECT_EQ(mgr.toString(), "[images/new, magic_key, version]");
}

TEST_F(ResMgrTest, HandlesShareOneStoreAndGetSharesTheBytes)
{
    ASSERT_TRUE(ResMgr()._set("images/a", QByteArray(1000, 'a')));
    const auto first = ResMgr().get(u"images/a");
    const auto second = ResMgr().get(u"images/a");
    ASSERT_TRUE(first && second);
    // constData() doesn't detach, so equal addresses show that both handles gave out one shared
    // buffer and the 1000 bytes were not copied.
    EXPECT_EQ(std::get<QByteArray>(*first).constData(), std::get<QByteArray>(*second).constData());
}

TEST_F(ResMgrTest, RegisteringAKeyAgainKeepsItsPlaceAndTakesTheNewBytes)
{
    writeFile("one.png", "first");
    const QString two = writeFile("deep/two.png", "second");
    ASSERT_TRUE(ResMgr::init(tmp.path()));
    ResMgr mgr;
    DiagCapture diag;
    EXPECT_TRUE(mgr.register_("images/k", "one.png"));
    EXPECT_TRUE(mgr.register_("images/other", "deep/two.png"));
    // This path is absolute and the earlier ones relative; after init() both forms are accepted.
    EXPECT_TRUE(mgr.register_("images/k", two));
    EXPECT_EQ(mgr.toString(), "[magic_key, version, images/k, images/other]");
    EXPECT_EQ(mgr.get(u"images/k"), ResValue(QByteArray("second")));
    EXPECT_TRUE(diag.lines().empty());
}

TEST_F(ResMgrTest, ATagReplacedByBytesMakesAPackThatIsRefused)
{
    writeFile("tag.bin", "15215");
    ASSERT_TRUE(ResMgr::init(tmp.path()));
    ResMgr mgr;
    // register_() treats a tag's key like any other, so the number 15215 gives way to the five
    // bytes of the file.
    ASSERT_TRUE(mgr.register_("magic_key", "tag.bin"));
    const QString out = tmp.filePath("res.cpp");
    ASSERT_TRUE(mgr.pack(out));

    const ResDict packed = readPack(out);
    ASSERT_EQ(packed.keys(), QStringList({"magic_key", "version"}));
    DiagCapture diag;
    // pack() wrote the store as it was; the bad tag is only noticed when the pack is loaded.
    EXPECT_FALSE(mgr.loadFromDict(packed));
    EXPECT_EQ(diag.lines(), std::vector<std::string>{"校验资源失败"});
}

} // namespace
} // namespace vorn::test
