// Both front ends take a capture through the one call: the window (its ViewModel on the
// offscreen platform) and the built vorn-scpi give the same file, and for the same fault
// of the simulator or the folder the same reason, each in its own words.
#include "cli/progress_line.h"
#include "core/failure_text.h"
#include "core/capture/capture.h"
#include "core/image/convert.h"
#include "gui/capture_widget/progresstext.h"
#include "gui/windowfixture.h"
#include "support/program_run.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using vorn::Failure;
using vorn::test::Outcome;
using vorn::test::ScopeBehaviour;
using vorn::test::ScopeSimulator;

class FrontEnds : public vorn::test::WindowTest {
protected:
    // The window on the simulator, saving into folder under the custom name "same" with
    // the colours inverted; initialised, ready to capture.
    void openWindow(const fs::path& folder)
    {
        preset({{"Mode", 0},
                {"IP", "127.0.0.1"},
                {"Port", QString::number(sim.port())},
                {"ColorInvert", true},
                {"Copy2Clip", false},
                {"CustomFilename", true},
                {"Filename", "same"}});
        open();
        vm().setSaveDir(QString::fromStdU16String(folder.u16string()));
        click(vm()._init_btn.widget());
        ASSERT_EQ(info(), "就绪");
    }

    Outcome runCli(const fs::path& folder)
    {
        return vorn::test::runProgram(VORN_SCPI_EXE,
                                      "--tcp 127.0.0.1:" + std::to_string(sim.port())
                                          + " --capture --invert --name same --dir '" + folder.string() + "'",
                                      base);
    }

    ScopeSimulator sim;
    fs::path base = fs::path(dir_.path().toStdU16String());
    fs::path windowFolder = base / "window";
    fs::path cliFolder = base / "cli";
};

TEST_F(FrontEnds, SaveTheSameFile)
{
    fs::create_directory(windowFolder);
    fs::create_directory(cliFolder);
    openWindow(windowFolder);
    click(vm()._capture_btn.widget());
    EXPECT_EQ(info(), "截图成功, 文件名:same.bmp");
    EXPECT_EQ(vm().savedFile(), windowFolder / "same.bmp");

    const Outcome r = runCli(cliFolder);
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, (cliFolder / "same.bmp").string() + "\n");

    const std::string inverted = vorn::image::invertColors(ScopeSimulator::screen());
    EXPECT_TRUE(vorn::test::slurp(windowFolder / "same.bmp") == inverted);
    EXPECT_TRUE(vorn::test::slurp(cliFolder / "same.bmp") == inverted);
}

TEST_F(FrontEnds, GiveTheSameReasonForTheSameFault)
{
    ScopeBehaviour silent;
    silent.silent = true;
    ScopeBehaviour empty;
    empty.screenBody = std::string();
    const std::string at = "127.0.0.1:" + std::to_string(sim.port());
    const QString linkLost = "截图失败, 连接可能中断, 请重新初始化";
    const struct {
        const char* name;
        ScopeBehaviour behaviour;
        bool folderIsAFile;
        Failure why;
        std::string consoleLine; // the window's own; vorn-scpi's only with --debug
        QString info;
    } cases[] = {
        {"silent", silent, false, Failure::NoReply, "you have exception in tcp recving", linkLost},
        {"empty screen", empty, false, Failure::EmptyReply, "empty screen data", linkLost},
        {"a file where the folder should be", {}, true, Failure::WriteFailed, "写文件异常", "截图保存失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(windowFolder);
        fs::remove_all(cliFolder);
        for (const fs::path& folder : {windowFolder, cliFolder}) {
            if (c.folderIsAFile)
                std::ofstream(folder).put('x');
            else
                fs::create_directory(folder);
        }
        sim.setBehaviour({});
        persists_ = 0;
        openWindow(windowFolder);
        sim.setBehaviour(c.behaviour);
        console_.clear();
        click(vm()._capture_btn.widget());
        EXPECT_EQ(info(), c.info);
        EXPECT_TRUE(console_.contains(c.consoleLine));
        // The reason in the same words on both: the window's console line, vorn-scpi's failure line.
        const bool saving = vorn::capture::savingFailed(c.why);
        EXPECT_TRUE(console_.contains(saving ? vorn::describeFailure(c.why, windowFolder.string())
                                             : vorn::describeFailure(c.why, at)));
        EXPECT_TRUE(vm().savedFile().empty());

        const Outcome r = runCli(cliFolder);
        const std::string said = saving ? "vorn-scpi: cannot save the screenshot in " + cliFolder.string() + ": "
                                              + vorn::describeFailure(c.why, cliFolder.string())
                                        : "vorn-scpi: the capture failed: " + vorn::describeFailure(c.why, at);
        EXPECT_EQ(r.exit, 1);
        // A silent instrument gives no identity either.
        const std::string before = c.why == Failure::NoReply ? "the instrument gave no identity: the screen is asked with :display:data?\n" : "";
        EXPECT_EQ(r.err, before + said + "\n");
        EXPECT_TRUE(r.out.empty());
        if (!c.folderIsAFile) {
            EXPECT_TRUE(fs::is_empty(windowFolder));
            EXPECT_TRUE(fs::is_empty(cliFolder));
        }
        vm_.reset();
        store_.reset();
    }
}

// A block under way shows the same figures in both: the window's info line and vorn-scpi's
// indicator, each with its own first word.
TEST(FrontEndsProgress, ShowTheSameFigures)
{
    const std::pair<std::size_t, std::size_t> blocks[] = {
        {3'160'000, 6'220'854}, {99'999, 100'000}, {6'220'853, 6'220'854}, {0, 0}, {999'999'998, 999'999'999}};
    for (const auto& [received, total] : blocks) {
        const std::string window = vorn::gui::receivingText(received, total).toStdString();
        const std::string cli = vorn::cli::progressText(received, total);
        ASSERT_TRUE(window.starts_with("正在接收 ")) << window;
        ASSERT_TRUE(cli.starts_with("receiving ")) << cli;
        EXPECT_EQ(window.substr(window.find(' ')), cli.substr(cli.find(' '))) << received << " of " << total;
    }
    EXPECT_EQ(vorn::cli::progressText(3'160'000, 6'220'854), "receiving 3.1 MB / 6.2 MB (50%)");
}

} // namespace
