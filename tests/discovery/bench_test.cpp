// The search on a bench of network namespaces (tests/support/netbench.sh): instruments
// that answer VXI-11, mDNS or both, one that never answers *IDN?, one behind a second
// interface; in its other layouts many of them, odd responders and machines that are no
// instruments, or a responder that never completes its answers. The bench names what must
// be found in VORN_NETBENCH_EXPECT.

#include "cli/discovery_output.h"
#include "discovery/datagram.h"
#include "discovery/dns.h"
#include "discovery/search.h"
#include "core/link/identity.h"
#include "support/program_run.h"
#include "support/readfile.h"
#include "windowfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(Bench, ACancelWhileTheProbesWaitEndsThemAtOnce)
{
    if (std::all_of(want_.begin(), want_.end(), [](const Expected& e) { return e.idn.has_value(); }))
        GTEST_SKIP() << "needs an instrument that never answers *IDN?";
    // Half the limit goes to the answers; the silent instrument's probe then waits out the
    // other half, unless the cancel reaches it.
    constexpr std::chrono::milliseconds limit = 6s, cancelAt = 3500ms;
    CancelFlag cancel;
    const auto start = std::chrono::steady_clock::now();
    std::jthread raise([&] {
        std::this_thread::sleep_until(start + cancelAt);
        cancel.request();
    });
    const auto searched = discovery::search(limit, &cancel);
    const auto sinceCancel = std::chrono::steady_clock::now() - (start + cancelAt);
    EXPECT_EQ(searched.why, Failure::Cancelled);
    // Entries are made once the answers are in: the cancel came while the probes ran.
    EXPECT_EQ(searched.value.found.size(), want_.size());
    EXPECT_LT(sinceCancel, (limit - cancelAt) / 2) << "the probes ran on towards the limit";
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
    for (const QAction* a : menu->actions()) {
        listed.append(a->iconText()); // as the menu shows it: "&&" as "&", a mnemonic's "&" not at all
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << "a shortcut key in " << a->text().toStdString();
    }
    QStringList wanted;
    for (const Expected& e : want_)
        wanted.append(QString::fromStdString(names(e).value_or("(*IDN? 无应答)") + " - " + e.address + ":"
                                             + std::to_string(e.port)));
    EXPECT_EQ(listed.join(u'\n').toStdString(), wanted.join(u'\n').toStdString());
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

// netbench.sh --withholding: one instrument whose responder announces 96 instances in 8
// answers and never their SRV or A records; it writes down every query it gets, one JSON
// array of [type, name] per line, in VORN_NETBENCH_ASKED.
class Withholding : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!asked_ || !*asked_)
            GTEST_SKIP() << "runs inside tests/support/netbench.sh --withholding only";
    }

    struct Question {
        int type = 0;
        std::string name; // dotted
    };
    // The queries written down so far, each as its questions.
    std::vector<std::vector<Question>> written() const
    {
        std::vector<std::vector<Question>> all;
        std::istringstream lines(slurp(asked_));
        for (std::string line; std::getline(lines, line);) {
            std::vector<Question>& query = all.emplace_back();
            for (const QJsonValue q : QJsonDocument::fromJson(QByteArray::fromStdString(line)).array())
                query.push_back({q.toArray()[0].toInt(), q.toArray()[1].toString().toStdString()});
        }
        return all;
    }

    // Sends a query of its own, for a name nobody has, and waits until the responder has
    // written it down: then every query sent before it has been. Its place among them.
    std::size_t mark()
    {
        const std::string label = "vorn-mark-" + std::to_string(++marks_);
        std::string why;
        std::optional<discovery::UdpSocket> socket = discovery::UdpSocket::forQueries(why);
        if (!socket) {
            ADD_FAILURE() << why;
            return 0;
        }
        const std::string query = discovery::dns::query({{{label, "local"}, discovery::dns::kTypeTxt}});
        for (const discovery::Interface& i : discovery::broadcastInterfaces())
            socket->sendMulticast(i, query);
        for (int tries = 0; tries < 500; ++tries) { // 10 s
            const auto all = written();
            for (std::size_t n = 0; n < all.size(); ++n)
                if (all[n].size() == 1 && all[n][0].name == label + ".local")
                    return n;
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "the responder never wrote down " << label;
        return 0;
    }

    const char* asked_ = std::getenv("VORN_NETBENCH_ASKED");
    int marks_ = 0;
};

TEST_F(Withholding, TheFollowUpsStayWithinTheirBound)
{
    const std::size_t before = mark();
    const auto searched = discovery::search(1500ms);
    const std::size_t after = mark();
    ASSERT_TRUE(searched) << searched.detail;
    const auto all = written();
    ASSERT_LT(before, after);
    std::vector<std::size_t> followUps; // the questions of each
    for (std::size_t n = before + 1; n < after; ++n)
        if (std::any_of(all[n].begin(), all[n].end(), [](const Question& q) {
                return q.type == discovery::dns::kTypeSrv || q.type == discovery::dns::kTypeA;
            }))
            followUps.push_back(all[n].size());
    // Asked, but no more than the search allows itself: 4 follow-up queries of at most 16
    // questions, each within one frame, however many instances still lack their records.
    EXPECT_GE(followUps.size(), 1u);
    EXPECT_LE(followUps.size(), 4u);
    for (const std::size_t questions : followUps)
        EXPECT_LE(questions, 16u);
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
