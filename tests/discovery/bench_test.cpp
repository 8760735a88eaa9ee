// The search on a bench of network namespaces (tests/support/netbench.sh): instruments
// that answer VXI-11, mDNS or both, one that never answers *IDN?, one behind a second
// interface. The bench names what must be found in VORN_NETBENCH_EXPECT.

#include "cli/discovery_output.h"
#include "discovery/search.h"
#include "core/link/identity.h"
#include "support/program_run.h"
#include "support/readfile.h"
#include "windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

struct Expected {
    std::string address;
    std::uint16_t port = 0;
    std::string methods;             // as the bench writes them: vxi-11, mdns, vxi-11+mdns
    std::optional<std::string> idn;  // nullopt: never answers *IDN?
};

std::vector<Expected> expected()
{
    const char* file = std::getenv("VORN_NETBENCH_EXPECT");
    if (!file)
        return {};
    std::vector<Expected> all;
    std::istringstream lines(slurp(file));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        Expected e;
        std::string idn;
        words >> e.address >> e.port >> e.methods >> std::ws;
        std::getline(words, idn); // may hold spaces
        if (idn != "-")
            e.idn = idn;
        all.push_back(e);
    }
    return all;
}

unsigned methodBits(const std::string& text)
{
    return (text.find("vxi-11") != std::string::npos ? discovery::Vxi11 : 0u)
           | (text.find("mdns") != std::string::npos ? discovery::Mdns : 0u);
}

// What the window and vorn-scpi show for it: "maker model serial", or nothing known.
std::optional<std::string> names(const Expected& e)
{
    if (!e.idn)
        return std::nullopt;
    const vorn::link::instrument::Identity id = vorn::link::instrument::parseIdentity(*e.idn);
    return id.maker + " " + id.model + " " + id.serial;
}

class Bench : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("VORN_NETBENCH_EXPECT"))
            GTEST_SKIP() << "runs inside tests/support/netbench.sh only";
        if (want_.empty())
            GTEST_SKIP() << "the bench holds no instrument";
    }
    std::vector<Expected> want_ = expected();
    QTemporaryDir dir_;
};

TEST_F(Bench, EveryInstrumentOnceWithItsIdentityAndPortWithinTheLimit)
{
    const auto start = std::chrono::steady_clock::now();
    const auto searched = discovery::search(1500ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(searched) << searched.detail;
    EXPECT_EQ(searched.value.interfaces, 2u);
    // The limit is the whole search's, the silent instrument's probe included; the rest
    // is the slack of a busy machine.
    EXPECT_LT(took, 1500ms + 700ms);

    const auto& found = searched.value.found;
    ASSERT_EQ(found.size(), want_.size()) << cli::discoveryLines(found);
    for (std::size_t i = 0; i < want_.size(); ++i) {
        SCOPED_TRACE(want_[i].address);
        EXPECT_EQ(vorn::link::net::dottedDecimal(found[i].address), want_[i].address);
        EXPECT_EQ(found[i].port, want_[i].port);
        EXPECT_EQ(found[i].methods, methodBits(want_[i].methods));
        ASSERT_EQ(found[i].identity.has_value(), want_[i].idn.has_value());
        if (want_[i].idn) {
            EXPECT_EQ(*found[i].identity, vorn::link::instrument::parseIdentity(*want_[i].idn));
        }
    }
}

TEST_F(Bench, ASecondSearchRightAfterFindsTheSame)
{
    // Responders drop a query that repeats the last one within a second.
    const auto first = discovery::search(600ms);
    const auto second = discovery::search(600ms);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first.value.found.size(), want_.size());
    EXPECT_EQ(second.value.found, first.value.found);
}

TEST_F(Bench, ACancelEndsTheSearchAtOnce)
{
    CancelFlag cancel;
    std::jthread raise([&] {
        std::this_thread::sleep_for(300ms);
        cancel.request();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto searched = discovery::search(10s, &cancel);
    EXPECT_EQ(searched.why, Failure::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(Bench, ScpiDiscoverPrintsOneLinePerInstrumentByAddress)
{
    const Outcome run = runProgram(VORN_SCPI_EXE, "--discover", dir_.path().toStdString());
    EXPECT_EQ(run.exit, 0) << run.err;
    std::string lines;
    for (const Expected& e : want_) {
        std::string methods = methodBits(e.methods) == (discovery::Vxi11 | discovery::Mdns) ? "VXI-11+mDNS"
                              : methodBits(e.methods) == discovery::Vxi11                  ? "VXI-11"
                                                                                           : "mDNS";
        lines += e.address + ":" + std::to_string(e.port) + "  " + names(e).value_or("(no answer to *IDN?)") + "  "
                 + methods + "\n";
    }
    EXPECT_EQ(run.out, lines);
    EXPECT_EQ(run.err, "");
}

TEST_F(Bench, ScpiDiscoverJsonIsAnArrayOfTheSame)
{
    const Outcome run = runProgram(VORN_SCPI_EXE, "--discover --json --timeout 2", dir_.path().toStdString());
    EXPECT_EQ(run.exit, 0) << run.err;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out;
    const QJsonArray array = doc.array();
    ASSERT_EQ(static_cast<std::size_t>(array.size()), want_.size());
    for (std::size_t i = 0; i < want_.size(); ++i) {
        const QJsonObject o = array[static_cast<qsizetype>(i)].toObject();
        SCOPED_TRACE(want_[i].address);
        EXPECT_EQ(o["address"].toString().toStdString(), want_[i].address);
        EXPECT_EQ(o["port"].toInt(), want_[i].port);
        EXPECT_EQ(o["identified"].toBool(), want_[i].idn.has_value());
        if (want_[i].idn)
            EXPECT_EQ(o["serial"].toString().toStdString(), vorn::link::instrument::parseIdentity(*want_[i].idn).serial);
        else
            EXPECT_TRUE(o["serial"].isNull());
        QStringList by;
        for (const auto& m : o["found_by"].toArray())
            by.append(m.toString());
        EXPECT_EQ(by.join('+').toStdString(), want_[i].methods);
    }
}

TEST_F(Bench, ACaptureWorksThroughAFoundEntry)
{
    const auto searched = discovery::search(1500ms);
    ASSERT_TRUE(searched);
    // The one on a port of its own, which only its SRV record tells.
    const auto it = std::find_if(searched.value.found.begin(), searched.value.found.end(),
                                 [](const discovery::Found& f) { return f.port != 5025 && f.identity; });
    ASSERT_NE(it, searched.value.found.end());
    const std::string to = vorn::link::net::dottedDecimal(it->address) + ":" + std::to_string(it->port);
    const std::string folder = dir_.path().toStdString();
    const Outcome run = runProgram(VORN_SCPI_EXE, "--tcp " + to + " --capture --name shot --dir '" + folder + "'", folder);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "shot.bmp"));
}

class WindowOnBench : public WindowTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("VORN_NETBENCH_EXPECT"))
            GTEST_SKIP() << "runs inside tests/support/netbench.sh only";
        if (want_.empty())
            GTEST_SKIP() << "the bench holds no instrument";
        open();
        choose(vm()._link_type_cb.widget(), 0);
    }

    // Clicks the search at the IP field's end, as a person does, and waits for the list.
    QMenu* search()
    {
        const auto buttons = vm()._ip_edit->findChildren<QToolButton*>();
        if (buttons.size() != 1) {
            ADD_FAILURE() << "the IP field holds " << buttons.size() << " buttons, not the search's one";
            return nullptr;
        }
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        return vm()._found_menu;
    }
    std::vector<Expected> want_ = expected();
};

TEST_F(WindowOnBench, ListsEveryInstrumentAndAChoiceFillsTheFieldsAsTyping)
{
    QMenu* menu = search();
    ASSERT_TRUE(menu);
    EXPECT_EQ(info(), QStringLiteral("找到 %1 台仪器, 请在列表中选择.").arg(want_.size()));
    QStringList listed;
    for (const QAction* a : menu->actions())
        listed.append(a->text());
    QStringList wanted;
    for (const Expected& e : want_)
        wanted.append(QString::fromStdString(names(e).value_or("(*IDN? 无应答)") + " - " + e.address + ":"
                                             + std::to_string(e.port)));
    EXPECT_EQ(listed, wanted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 2000));

    // The one on a port of its own.
    const auto pick = std::find_if(want_.begin(), want_.end(), [](const Expected& e) { return e.port != 5025; });
    ASSERT_NE(pick, want_.end());
    menu->actions()[static_cast<qsizetype>(pick - want_.begin())]->trigger();
    EXPECT_EQ(vm()._ip_edit->text().toStdString(), pick->address);
    EXPECT_EQ(vm()._port_edit->text().toInt(), pick->port);
    // As typing: stored, and initialise offered again.
    SettingsStore stored(iniPath());
    EXPECT_EQ(stored.read("IP").value_or(QVariant()).toString().toStdString(), pick->address);
    EXPECT_EQ(stored.read("Port").value_or(QVariant()).toInt(), pick->port);
    EXPECT_TRUE(enabled(vm()._init_btn.widget()));
    EXPECT_FALSE(enabled(vm()._capture_btn.widget()));

    click(vm()._init_btn.widget());
    ASSERT_EQ(info(), "就绪");
    click(vm()._capture_btn.widget());
    EXPECT_FALSE(vm()._save_path.empty()) << info().toStdString();
    EXPECT_TRUE(std::filesystem::exists(vm()._save_path));
}

TEST_F(WindowOnBench, ClosingTheWindowEndsTheSearch)
{
    // The silent instrument keeps a whole search busy for its limit of 1.5 s.
    QElapsedTimer sinceClose;
    QTimer::singleShot(300, [&] {
        sinceClose.start();
        vm().master()->close();
    });
    QTimer::singleShot(0, [&] { search(); });
    EXPECT_EQ(vm().mainloop(), 0);
    ASSERT_TRUE(sinceClose.isValid());
    EXPECT_LT(sinceClose.elapsed(), 1000) << "the close waited for the search";
    EXPECT_EQ(vm()._found_menu, nullptr);
    EXPECT_EQ(info(), QStringLiteral("正在搜索…")); // a cancelled search is no result
}

// netbench.sh --empty: the host's two interfaces, and nobody answering.
class EmptyBench : public WindowTest {
protected:
    void SetUp() override
    {
        if (!std::getenv("VORN_NETBENCH_EXPECT") || !expected().empty())
            GTEST_SKIP() << "runs inside tests/support/netbench.sh --empty only";
    }
};

TEST_F(EmptyBench, ScpiDiscoverSaysWhyNothingWasFound)
{
    const std::string folder = dir_.path().toStdString();
    Outcome run = runProgram(VORN_SCPI_EXE, "--discover --timeout 0.5", folder);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorn-scpi: no instrument answered on 2 interfaces within 0.5 s (is it on the same subnet, and"
                       " does a firewall let UDP ports 111 and 5353 through?)\n");

    run = runProgram(VORN_SCPI_EXE, "--discover --json --timeout 0.5", folder);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.out, "[]\n");

    // A namespace of its own, with only the loopback.
    run = runProgram("/usr/bin/unshare", "--net '" VORN_SCPI_EXE "' --discover", folder);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "vorn-scpi: no instrument found: no IPv4 network interface that can broadcast is up\n");
}

TEST_F(EmptyBench, TheWindowSaysSoWithAHint)
{
    open();
    choose(vm()._link_type_cb.widget(), 0);
    const auto buttons = vm()._ip_edit->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 1);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    EXPECT_EQ(info(), "未找到仪器.\n请确认仪器与本机在同一子网, 且防火墙允许 UDP 端口 111 和 5353.");
    EXPECT_EQ(vm()._found_menu, nullptr);
    EXPECT_EQ(vm()._ip_edit->text(), "");
}

} // namespace
} // namespace vorn::test
