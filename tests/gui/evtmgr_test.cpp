/*
 * Pins down how an event registry looks up handlers by name and what it prints when something goes
 * wrong. Each test registers a name, optionally replaces its handler, then raises the event by
 * calling what get_bind_func returns. Registration has to come before set_bind_event, which does
 * not create a missing name. The printed lines are mostly compared whole, so their odd spacing and
 * wording are part of the contract.
 */
#include "gui/capture_widget/events.h"
#include "gui/evtmgr.h"
#include "support/diagcapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using vorn::gui::EvtMgrBase;
using vorn::gui::Handler;
using vorn::test::DiagCapture;

TEST(EvtMgr, RegisteredNameStartsOnTheDefaultHandler)
{
    EvtMgrBase reg;
    reg.register_bind_event("/onX");
    // Created after the registration, so the comparison covers only the raise below.
    DiagCapture cap;
    EXPECT_FALSE(reg.get_bind_func("/onX")({1, "a"}).isValid());
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"default func"});
}

TEST(EvtMgr, DuplicateRegistrationKeepsTheFirstHandler)
{
    EvtMgrBase reg;
    const QLatin1String name = vorn::gui::events::kOnViewBtnClicked;
    int calls = 0;
    reg.register_bind_event(name, [&](const QVariantList&) {
        ++calls;
        return QVariant();
    });
    DiagCapture cap;
    reg.register_bind_event(name, [](const QVariantList&) { return QVariant(); });
    // The second registration is reported and dropped; the raise below then still reaches the
    // counting lambda, giving one call.
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"event:\" " + std::string(name.latin1()) + " \"has been exists!"});
    reg.get_bind_func(name)({});
    EXPECT_EQ(calls, 1);
}

TEST(EvtMgr, SettingAnUnregisteredNameCreatesNothing)
{
    EvtMgrBase reg;
    DiagCapture cap;
    reg.set_bind_event("/onNope", [](const QVariantList&) { return QVariant(true); });
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"event:\" /onNope \"not exists!"});
    // Clearing drops the line from the failed set, so the two lines expected at the end come from
    // the two calls of h alone.
    cap.clear();
    const Handler h = reg.get_bind_func("/onNope");
    EXPECT_TRUE(cap.lines().empty()) << "the lookup itself prints nothing";
    EXPECT_FALSE(h({}).isValid());
    h({});
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"event:\" /onNope \"not exists!", "event:\" /onNope \"not exists!"}));
}

TEST(EvtMgr, NonCallableHandlerReportsAtEachRaise)
{
    EvtMgrBase reg;
    reg.register_bind_event("/onY");
    // An empty Handler is accepted without falling back to the default one; the report comes at
    // each raise, hence two lines for two raises.
    reg.set_bind_event("/onY", Handler{});
    DiagCapture cap;
    reg.get_bind_func("/onY")({});
    reg.get_bind_func("/onY")({});
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"error set\" /onY \"func", "error set\" /onY \"func"}));
}

TEST(EvtMgr, HandlerGetsTheArgumentsAndGivesItsResultBack)
{
    EvtMgrBase reg;
    reg.register_bind_event("/onCheck");
    reg.set_bind_event("/onCheck", [](const QVariantList& args) { return QVariant(args.value(0).toString() == "ok"); });
    EXPECT_TRUE(reg.get_bind_func("/onCheck")({"ok"}).toBool());
    EXPECT_FALSE(reg.get_bind_func("/onCheck")({"no"}).toBool());
}

TEST(EvtMgr, AnExceptionFromAHandlerBecomesOneLine)
{
    EvtMgrBase reg;
    reg.register_bind_event("/onBoom");
    reg.set_bind_event("/onBoom", [](const QVariantList&) -> QVariant { throw std::runtime_error("bad"); });
    DiagCapture cap;
    EXPECT_NO_THROW(reg.get_bind_func("/onBoom")({}));
    // ASSERT stops the test here if nothing was captured, because the next line indexes the first
    // entry.
    ASSERT_EQ(cap.lines().size(), 1u);
    EXPECT_NE(cap.lines()[0].find("bad"), std::string::npos);
}

TEST(EvtMgr, TheExceptionLineNamesTheEvent)
{
    EvtMgrBase reg;
    reg.register_bind_event("/onBoom");
    reg.set_bind_event("/onBoom", [](const QVariantList&) -> QVariant { throw std::runtime_error("bad"); });
    reg.register_bind_event("/onOdd");
    // An int is not a std::exception and has no what(), so its line ends after the event name.
    reg.set_bind_event("/onOdd", [](const QVariantList&) -> QVariant { throw 1; });
    DiagCapture cap;
    EXPECT_FALSE(reg.get_bind_func("/onBoom")({}).isValid());
    EXPECT_FALSE(reg.get_bind_func("/onOdd")({}).isValid());
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"exception in handler \" /onBoom \": bad",
                                                     "exception in handler \" /onOdd \""}));
}

} // namespace
