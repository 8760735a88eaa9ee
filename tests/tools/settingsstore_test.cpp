// The settings file is written whole or not at all.
#include "tools/settingsstore.h"

#include "support/childprocess.h"
#include "support/diagcapture.h"
#include "support/readfile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vorn::SettingsStore;

// A write of serial.ini that the system cuts off part-way (a file size limit, which binds
// root too, in a child process) keeps the earlier file as it was and leaves no other.
TEST(SettingsStore, AWriteCutOffPartWayKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("serial.ini");
    {
        SettingsStore store(path);
        store.write("IP", "192.168.1.7");
        store.write("Filename", "scope1");
        ASSERT_TRUE(store.persist());
    }
    const std::string earlier = vorn::test::slurp(path.toStdString());
    ASSERT_FALSE(earlier.empty());

    const int exit = vorn::test::exitOfChild([&] {
        vorn::test::limitFileSize(64); // the earlier file fits, the new one does not
        vorn::test::DiagCapture cap;
        SettingsStore store(path);
        store.write("Filename", QString(200, 'x'));
        const bool persisted = store.persist();
        const bool told = cap.lines().size() == 1 && cap.lines()[0].starts_with("cannot write the settings file");
        return persisted ? 1 : told ? 0 : 2;
    });
    EXPECT_EQ(exit, 0) << "1: the cut-off write reported success; 2: it was not told";

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"serial.ini"});
    EXPECT_EQ(vorn::test::slurp(path.toStdString()), earlier);
    const SettingsStore again(path);
    EXPECT_EQ(again.read("Filename"), QVariant("scope1"));
    EXPECT_EQ(again.read("IP"), QVariant("192.168.1.7"));
}

} // namespace
