// The window's start-up read of its settings: the input is the whole "serial.ini",
// read through the real INI store, and also one value for the toolkit's boolean parse.
//
// The window reads its settings with a QApplication in place, so one exists here too:
// values stored as "@Variant(...)" may hold GUI types that need it.

#include "quiet.h"
#include "tools/settingsrestore.h"
#include "tools/settingsstore.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** argv)
{
    vorn::fuzz::quiet();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps argc by reference for the application's life, so both live as long.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    static auto* app = new QApplication(qtArgc, qtArgv);
    (void)app;
    if (!workDir().isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    // A new name per input: QSettings caches a file by name and may keep an old reading
    // when the new file has the same size and time stamp.
    static quint64 serial = 0;
    const QString path = workDir().filePath(QStringLiteral("serial-%1.ini").arg(serial++));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes, qint64(size)) != qint64(size))
            std::abort();
    }
    {
        const vorn::SettingsStore store(path);
        (void)vorn::settings::readSettings(store);
    }
    QFile::remove(path);

    (void)vorn::settings::parseToolkitBoolean(QString::fromUtf8(bytes, qsizetype(size)));
    return 0;
}
