// The window program itself, started the way a user starts it.
#include "vorn/version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Started through a relative path from another working directory, the program keeps its
// settings beside itself, not in the working directory.
TEST(Program, KeepsSerialIniBesideItselfWhateverTheWorkingDirectory)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("bin") && QDir(root.path()).mkpath("work"));
    const QString exe = root.filePath("bin/vorn-screenshot");
    ASSERT_TRUE(QFile::copy(VORN_SCREENSHOT_EXE, exe));
    const QString ini = root.filePath("bin/serial.ini");

    QProcess program;
    program.setWorkingDirectory(root.filePath("work"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start("../bin/vorn-screenshot", {});
    ASSERT_TRUE(program.waitForStarted(10000));

    // The restore writes the seven keys 100 ms after start; poll for them, never forever.
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i) {
        program.waitForFinished(50);
        written = QSettings(ini, QSettings::IniFormat).allKeys().size() == 7;
    }
    program.kill();
    program.waitForFinished(10000);

    EXPECT_TRUE(written) << program.readAllStandardOutput().toStdString();
    EXPECT_TRUE(QDir(root.filePath("work")).isEmpty());
    const QString console = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(console.startsWith("init View layer\ninit layout\ninit Model layer\n")) << console.toStdString();
}

// Bad usage is told before any window: status 2, the reason and the usage on standard error.
TEST(Program, RefusesALanguageItDoesNotShowAsBadUsage)
{
    const std::pair<QStringList, QString> cases[] = {
        {{"--lang"}, "--lang needs zh or en"},
        {{"--lang", "fr"}, "--lang needs zh or en"},
        {{"--lang", "ZH"}, "--lang needs zh or en"},
        {{"--lang", "zh-CN"}, "--lang needs zh or en"},
        {{"--lang=en"}, "unknown argument --lang=en"},
        {{"--lang", "en", "--help"}, "unknown argument --help"},
    };
    for (const auto& [arguments, reason] : cases) {
        QProcess program;
        program.start(VORN_SCREENSHOT_EXE, arguments);
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString said = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(program.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(said.startsWith("vorn-screenshot: " + reason + "\nUsage: vorn-screenshot [--lang zh|en"))
            << said.toStdString();
        EXPECT_EQ(program.readAllStandardOutput(), "");
    }
}

TEST(Program, HelpNamesTheLinksAndTheLanguageOption)
{
    QProcess program;
    program.start(VORN_SCREENSHOT_EXE, {"--help"});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(help.contains("  --lang zh|en  show the window in Chinese (zh) or in English (en)"))
        << help.toStdString();
    EXPECT_TRUE(help.contains("oscilloscope of any maker over Ethernet (a raw SCPI socket or VXI-11) or USB"))
        << help.toStdString();
}

// Either language opens the window; English from the translation built into the program.
TEST(Program, OpensItsWindowInEitherLanguage)
{
    for (const char* language : {"zh", "en"}) {
        QTemporaryDir root;
        const QString exe = root.filePath("vorn-screenshot");
        ASSERT_TRUE(QFile::copy(VORN_SCREENSHOT_EXE, exe));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.start(exe, {"--lang", language});
        ASSERT_TRUE(program.waitForStarted(10000));
        bool written = false;
        for (int i = 0; i < 200 && !written; ++i) {
            program.waitForFinished(50);
            written = QSettings(root.filePath("serial.ini"), QSettings::IniFormat).contains("Copy2Clip");
        }
        program.kill();
        program.waitForFinished(10000);
        const QString console = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_TRUE(written) << language << ": " << console.toStdString();
        EXPECT_FALSE(console.contains("English texts")) << console.toStdString();
    }
}

// An X display of its own (Xvfb), where the window's title can be read as a desktop reads it.
class VirtualDisplay {
public:
    VirtualDisplay()
    {
        server_.setStandardErrorFile(QProcess::nullDevice());
        // -displayfd: the number of a free display, written once the server takes clients.
        server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac"});
        while (!server_.canReadLine() && server_.waitForReadyRead(30000)) {
        }
        const QByteArray number = server_.readLine().trimmed();
        if (!number.isEmpty())
            name_ = ":" + QString::fromLatin1(number);
    }
    ~VirtualDisplay()
    {
        server_.terminate(); // it removes its lock file and socket
        server_.waitForFinished(10000);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Empty when the server did not start.
    const QString& name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// The title of the window the program shows on the display, or empty when it shows none
// within half a minute.
QString shownTitle(QProcess& program, const QString& display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    const auto xdotool = [&env](const QStringList& arguments) {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start("xdotool", arguments);
        run.waitForFinished(10000);
        return run.exitCode() == 0 ? QString::fromUtf8(run.readAllStandardOutput()).trimmed() : QString();
    };
    for (int i = 0; i < 300 && program.state() == QProcess::Running; ++i) {
        const QString window =
            xdotool({"search", "--onlyvisible", "--pid", QString::number(program.processId())}).section('\n', 0, 0);
        if (!window.isEmpty())
            return xdotool({"getwindowname", window});
        program.waitForFinished(100);
    }
    return {};
}

// --lang decides the window's language whatever the system's; without it the system's does.
TEST(Program, ShowsItsWindowInTheLanguageAskedForWhateverTheSystems)
{
    for (const char* tool : {"Xvfb", "xdotool"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing: see scripts/setup.sh";
    const VirtualDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    const QString chinese = QStringLiteral("VORN示波器截图工具");
    const QString english = QStringLiteral("VORN Oscilloscope Screenshot Tool");
    const struct {
        const char* system; // the locale of LANGUAGE, LANG and LC_ALL
        QStringList arguments;
        QString title;
    } cases[] = {
        {"zh_CN", {}, chinese},
        {"zh_CN", {"--lang", "en"}, english},
        {"en_US", {}, english},
        {"en_US", {"--lang", "zh"}, chinese},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.system) + " " + c.arguments.join(' ').toStdString();
        QTemporaryDir root; // serial.ini goes beside the program
        const QString exe = root.filePath("vorn-screenshot");
        ASSERT_TRUE(QFile::copy(VORN_SCREENSHOT_EXE, exe));
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", display.name());
        env.insert("LANGUAGE", c.system);
        env.insert("LANG", QString(c.system) + ".UTF-8");
        env.insert("LC_ALL", QString(c.system) + ".UTF-8");
        program.setProcessEnvironment(env);
        program.start(exe, c.arguments);
        ASSERT_TRUE(program.waitForStarted(10000)) << name;
        const QString title = shownTitle(program, display.name());
        program.kill();
        program.waitForFinished(10000);
        EXPECT_EQ(title.toStdString(), c.title.toStdString())
            << name << "\n"
            << program.readAllStandardOutput().toStdString() << program.readAllStandardError().toStdString();
    }
}

TEST(Program, TellsTheProjectsVersion)
{
    QProcess program;
    program.start(VORN_SCREENSHOT_EXE, {"--version"});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), std::string("vorn-screenshot ") + vorn::kVersion + "\n");
}

} // namespace
