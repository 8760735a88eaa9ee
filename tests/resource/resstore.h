#pragma once
// The resource store is process-wide: tests that change it start from, and leave
// behind, the store a new process has.

#include "resource/packcodec.h"
#include "resource/rescore.h"
#include "support/diagcapture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vorn::test {

inline resource::ResDict initialStore() { return {{"magic_key", qint64(15215)}, {"version", 1.0}}; }

class ResStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(resource::ResMgr().loadFromDict(initialStore()));
    }
    void TearDown() override { resource::ResMgr().loadFromDict(initialStore()); }

    // Writes `bytes` to `name` in the temp dir and gives its absolute path.
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        const QString path = tmp.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir tmp;
};

// The Base64 text of a generated resource source: its literals joined in order.
inline QByteArray packText(const QString& generatedFile)
{
    QFile file(generatedFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    static const QRegularExpression piece(QString::fromLatin1("^\\s*\"([A-Za-z0-9+/=]*)\",$"));
    QByteArray text;
    for (const QByteArray& l : file.readAll().split('\n'))
        if (const auto m = piece.match(QString::fromLatin1(l)); m.hasMatch())
            text += m.captured(1).toLatin1();
    return text;
}

inline resource::ResDict readPack(const QString& generatedFile)
{
    return resource::decodePack(packText(generatedFile));
}

} // namespace vorn::test
