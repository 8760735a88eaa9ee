// The search on a bench of network namespaces (tests/support/netbench.sh): instruments
// that answer VXI-11, mDNS or both, one that never answers *IDN?, one behind a second
// interface, one reached over VXI-11 alone, one over HiSLIP alone; in its other layouts many of them, odd
// responders and machines that are no instruments, or a responder that never completes its
// answers, or an instrument whose VXI-11 answers slowly. The bench names what must be found in
// VORN_NETBENCH_EXPECT.

#include "cli/discovery_output.h"
#include "core/instrument/identity.h"
#include "discovery/datagram.h"
#include "discovery/dns.h"
#include "discovery/search.h"
#include "support/program_run.h"
#include "support/readfile.h"
#include "support/scope_simulator.h"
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
    std::string resource;            // of the link that identifies it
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
        words >> e.address >> e.port >> e.methods >> e.resource >> std::ws;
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
    const vorn::instrument::Identity id = vorn::instrument::parseIdentity(*e.idn);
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
        EXPECT_EQ(vorn::link::resourceText(found[i].resource), want_[i].resource);
        ASSERT_EQ(found[i].identity.has_value(), want_[i].idn.has_value());
        if (want_[i].idn) {
            EXPECT_EQ(*found[i].identity, vorn::instrument::parseIdentity(*want_[i].idn));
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
                 + methods + "  " + e.resource + "\n";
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
            EXPECT_EQ(o["serial"].toString().toStdString(), vorn::instrument::parseIdentity(*want_[i].idn).serial);
        else
            EXPECT_TRUE(o["serial"].isNull());
        QStringList by;
        for (const auto& m : o["found_by"].toArray())
            by.append(m.toString());
        EXPECT_EQ(by.join('+').toStdString(), want_[i].methods);
        EXPECT_EQ(o["resource"].toString().toStdString(), want_[i].resource);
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

// netbench.sh's VXI-11-only instrument: its raw port refuses, VXI-11 answers.
class Vxi11Only : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!address_)
            GTEST_SKIP() << "needs the bench's VXI-11-only instrument (VORN_NETBENCH_VXI11_ONLY)";
    }
    Outcome scpi(const std::string& args) { return runProgram(VORN_SCPI_EXE, args, dir_.path().toStdString()); }
    std::string folder() const { return dir_.path().toStdString(); }
    const char* address_ = std::getenv("VORN_NETBENCH_VXI11_ONLY");
    QTemporaryDir dir_;
};

TEST_F(Vxi11Only, ItsResourceCapturesInEveryModeOfVornScpi)
{
    const std::string res = std::string("--resource TCPIP0::") + address_ + "::inst0::INSTR";
    Outcome run = scpi(res + " '*IDN?'");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "VORN,BenchVxiOnly,B06,1.0\n");
    run = scpi(res + " --block '" + folder() + "/block.bin' ':DISP:DATA?'");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(slurp(folder() + "/block.bin") == ScopeSimulator::screen());
    run = scpi(res + " --capture --name vxi --dir '" + folder() + "'");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(slurp(folder() + "/vxi.bmp") == ScopeSimulator::screen());
    // The short form is VXI-11's device inst0 too.
    run = scpi(std::string("--resource tcpip::") + address_ + "::instr '*IDN?'");
    EXPECT_EQ(run.exit, 0) << run.err;
}

// "The instrument at that address" finds its VXI-11 link; a port that is named is kept to.
TEST_F(Vxi11Only, TcpWithoutAPortFallsBackToVxi11AndSaysSo)
{
    Outcome run = scpi(std::string("--tcp ") + address_ + " --capture --name fallback --dir '" + folder() + "'");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(slurp(folder() + "/fallback.bmp") == ScopeSimulator::screen());
    EXPECT_EQ(run.err, std::string("port 5025 refused the connection: the link is VXI-11, TCPIP0::") + address_
                           + "::inst0::INSTR\n");
    run = scpi(std::string("--tcp ") + address_ + ":5025 '*IDN?'");
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("refused the connection"), std::string::npos) << run.err;
    run = scpi(std::string("--resource TCPIP0::") + address_ + "::5025::SOCKET '*IDN?'");
    EXPECT_EQ(run.exit, 1);
}

// netbench.sh's HiSLIP-only instrument: its raw port refuses, HiSLIP answers on 4880, and
// python3-zeroconf announces it as _hislip._tcp.
class HislipOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!address_)
            GTEST_SKIP() << "needs the bench's HiSLIP-only instrument (VORN_NETBENCH_HISLIP_ONLY)";
    }
    Outcome scpi(const std::string& args) { return runProgram(VORN_SCPI_EXE, args, dir_.path().toStdString()); }
    std::string folder() const { return dir_.path().toStdString(); }
    std::string resource() const { return std::string("TCPIP0::") + address_ + "::hislip0::INSTR"; }
    const char* address_ = std::getenv("VORN_NETBENCH_HISLIP_ONLY");
    QTemporaryDir dir_;
};

// "The instrument at that address" finds its HiSLIP link and says so; its resource, in the
// short form VISA tools also print, reaches it too.
TEST_F(HislipOnly, TcpWithoutAPortAndItsResourceReachIt)
{
    Outcome run = scpi(std::string("--tcp ") + address_ + " --capture --name fallback --dir '" + folder() + "'");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_TRUE(slurp(folder() + "/fallback.bmp") == ScopeSimulator::screen());
    EXPECT_EQ(run.err, "port 5025 refused the connection: the link is HiSLIP, " + resource() + "\n");
    run = scpi(std::string("--resource TCPIP::") + address_ + "::hislip0::INSTR '*IDN?'");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, "VORN,BenchHislipOnly,B07,1.0\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(HislipOnly, TheSearchListsItWithItsHislipResource)
{
    Outcome run = scpi("--discover");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find(std::string(address_) + ":5025  VORN BenchHislipOnly B07  mDNS  " + resource() + "\n"),
              std::string::npos)
        << run.out;
    run = scpi("--discover --json");
    EXPECT_EQ(run.exit, 0) << run.err;
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).array();
    const auto it = std::find_if(array.begin(), array.end(), [&](const QJsonValue& v) {
        return v.toObject()["address"].toString().toStdString() == address_;
    });
    ASSERT_NE(it, array.end()) << run.out;
    EXPECT_EQ(it->toObject()["resource"].toString().toStdString(), resource());
    EXPECT_EQ(it->toObject()["serial"].toString().toStdString(), "B07");
}

// A VXI-11 resource where no portmapper listens (the bench's host itself), and, on the odd
// bench, where one answers but maps no VXI-11 program.
TEST_F(Bench, AResourceWithoutItsServiceSaysWhy)
{
    const std::string folder = dir_.path().toStdString();
    Outcome run = runProgram(VORN_SCPI_EXE, "--resource TCPIP0::10.77.1.1::INSTR '*IDN?'", folder);
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("TCPIP0::10.77.1.1::inst0::INSTR refused the connection"), std::string::npos) << run.err;
    const char* unmapped = std::getenv("VORN_NETBENCH_UNMAPPED");
    if (!unmapped)
        return;
    run = runProgram(VORN_SCPI_EXE, std::string("--resource TCPIP0::") + unmapped + "::INSTR '*IDN?'", folder);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, std::string("vorn-scpi: cannot open the link: TCPIP0::") + unmapped
                           + "::inst0::INSTR offers no VXI-11 link: its portmapper does not know the VXI-11 core "
                             "program\n");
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
        return vm().foundMenu();
    }
    // The bench's instrument named by `variable`, reached over `kind` alone (its device
    // `device`), chosen from the search's list.
    void captureFromList(const char* variable, const std::string& kind, const std::string& device)
    {
        const char* only = std::getenv(variable);
        if (!only)
            GTEST_SKIP() << "needs the bench's " << kind << "-only instrument (" << variable << ")";
        QMenu* menu = search();
        ASSERT_TRUE(menu);
        const auto pick =
            std::find_if(want_.begin(), want_.end(), [&](const Expected& e) { return e.address == only; });
        ASSERT_NE(pick, want_.end());
        ASSERT_TRUE(pick->idn) << "the search did not identify it over " << kind;
        menu->actions()[static_cast<qsizetype>(pick - want_.begin())]->trigger();
        click(vm()._init_btn.widget());
        ASSERT_EQ(info(), "就绪");
        EXPECT_TRUE(console_.contains("the link is " + kind + ", TCPIP0::" + only + "::" + device + "::INSTR"));
        captureWhole();
    }
    // The same typed by hand, with the port as it stands.
    void captureTypedByHand(const char* variable, const std::string& kind, const std::string& device)
    {
        const char* only = std::getenv(variable);
        if (!only)
            GTEST_SKIP() << "needs the bench's " << kind << "-only instrument (" << variable << ")";
        typeInto(vm()._ip_edit.widget(), QString::fromLatin1(only));
        typeInto(vm()._port_edit.widget(), "5025");
        click(vm()._init_btn.widget());
        ASSERT_EQ(info(), "就绪");
        EXPECT_TRUE(console_.contains("port 5025 refused the connection: the link is " + kind + ", TCPIP0::" + only
                                      + "::" + device + "::INSTR"));
        captureWhole();
    }
    void captureWhole()
    {
        click(vm()._capture_btn.widget());
        ASSERT_FALSE(vm().savedFile().empty()) << info().toStdString();
        EXPECT_TRUE(slurp(vm().savedFile()) == ScopeSimulator::screen());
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
    EXPECT_FALSE(vm().savedFile().empty()) << info().toStdString();
    EXPECT_TRUE(std::filesystem::exists(vm().savedFile()));
}

// The VXI-11-only and the HiSLIP-only instrument, chosen from the list (the fields show a
// raw port they do not have): initialise opens the link that found the identity, and the
// capture saves the screen byte for byte.
TEST_F(WindowOnBench, AVxi11OnlyInstrumentCapturesFromTheList)
{
    captureFromList("VORN_NETBENCH_VXI11_ONLY", "VXI-11", "inst0");
}

TEST_F(WindowOnBench, AHislipOnlyInstrumentCapturesFromTheList)
{
    captureFromList("VORN_NETBENCH_HISLIP_ONLY", "HiSLIP", "hislip0");
}

// Typed by hand with the port as it stands: the raw port refuses, and initialise finds the
// other link.
TEST_F(WindowOnBench, AVxi11OnlyInstrumentTypedByHandIsReachedOverVxi11)
{
    captureTypedByHand("VORN_NETBENCH_VXI11_ONLY", "VXI-11", "inst0");
}

TEST_F(WindowOnBench, AHislipOnlyInstrumentTypedByHandIsReachedOverHislip)
{
    captureTypedByHand("VORN_NETBENCH_HISLIP_ONLY", "HiSLIP", "hislip0");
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
    EXPECT_EQ(vm().foundMenu(), nullptr);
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

// netbench.sh --slow-vxi11: an instrument whose raw port answers at once and whose VXI-11
// holds its answer back, in VORN_NETBENCH_SLOW_VXI11 as "ADDRESS MS".
class SlowVxi11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* slow = std::getenv("VORN_NETBENCH_SLOW_VXI11");
        if (!slow)
            GTEST_SKIP() << "runs inside tests/support/netbench.sh --slow-vxi11 only";
        std::istringstream words(slow);
        long ms = 0;
        words >> address_ >> ms;
        pause_ = std::chrono::milliseconds(ms);
        ASSERT_GT(pause_, 0ms) << slow;
    }
    std::string address_;
    std::chrono::milliseconds pause_{0};
};

TEST_F(SlowVxi11, ItsRawPortsIdentityEndsTheSearchBeforeTheSlowAnswer)
{
    // Half the limit goes to the answers; the slow VXI-11 answer would come at the limit.
    const std::chrono::milliseconds limit = 2 * pause_;
    const auto start = std::chrono::steady_clock::now();
    const auto searched = discovery::search(limit);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(searched) << searched.detail;
    EXPECT_LT(took, limit / 2 + pause_ / 2) << "the search waited for the slow VXI-11 probe";

    const auto& found = searched.value.found;
    const auto it = std::find_if(found.begin(), found.end(), [&](const discovery::Found& f) {
        return vorn::link::net::dottedDecimal(f.address) == address_;
    });
    ASSERT_NE(it, found.end()) << cli::discoveryLines(found);
    EXPECT_TRUE(it->identity);
    EXPECT_EQ(vorn::link::resourceText(it->resource),
              "TCPIP0::" + address_ + "::" + std::to_string(it->port) + "::SOCKET");
    EXPECT_EQ(found.size(), expected().size());
    EXPECT_TRUE(std::all_of(found.begin(), found.end(), [](const discovery::Found& f) { return f.identity; }))
        << cli::discoveryLines(found);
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
    EXPECT_EQ(vm().foundMenu(), nullptr);
    EXPECT_EQ(vm()._ip_edit->text(), "");
}

} // namespace
} // namespace vorn::test
