// Name patterns: the identity read from an "*IDN?" reply, and the fields filled in.
#include "core/files/namepattern.h"
#include "core/instrument/identity.h"
#include "support/localtime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorn::files::expandPattern;
using vorn::instrument::Identity;
using vorn::instrument::parseIdentity;
using vorn::test::localTimeAt;

TEST(ParseIdentity, TakesTheFirstThreeFieldsTrimmedAndUnknownForTheRest)
{
    const struct {
        const char* reply;
        Identity id;
    } cases[] = {
        {"VORN,ScopeSim,SIM0001,1.0", {"VORN", "ScopeSim", "SIM0001"}},
        {"VORN,ScopeSim,SIM0001,1.0,extra", {"VORN", "ScopeSim", "SIM0001"}},
        {"VORN,ScopeSim,SIM0001", {"VORN", "ScopeSim", "SIM0001"}},
        {"VORN,ScopeSim", {"VORN", "ScopeSim", "unknown"}},
        {"VORN", {"VORN", "unknown", "unknown"}},
        {"", {"unknown", "unknown", "unknown"}},
        {",,,", {"unknown", "unknown", "unknown"}},
        {"VORN,,SIM0001,1.0", {"VORN", "unknown", "SIM0001"}},
        {"  Big Scopes Inc ,  DS 1054Z\t, 42 ,1.0\r", {"Big Scopes Inc", "DS 1054Z", "42"}},
        {" , ,   ,", {"unknown", "unknown", "unknown"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIdentity(c.reply), c.id) << c.reply;
}

TEST(ExpandPattern, FillsInTheFieldsAndKeepsEverythingElseAsTyped)
{
    const vorn::files::PatternFields fields{Identity{"VORN", "ScopeSim", "SIM0001"}, localTimeAt(2026, 3, 4, 5, 6, 7),
                                            12};
    const struct {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"scope1", "scope1"},
        {"", ""},
        {"{maker}", "VORN"},
        {"{model}", "ScopeSim"},
        {"{serial}", "SIM0001"},
        {"{date}", "2026-03-04"},
        {"{time}", "05-06-07"},
        {"{n}", "12"},
        {"{maker}_{model}_{serial}_{n}", "VORN_ScopeSim_SIM0001_12"},
        {"{date}T{time} #{n}{n}", "2026-03-04T05-06-07 #1212"},
        {"示波器-{model}", "示波器-ScopeSim"},
        {"{word}-{Model}-{ n}", "{word}-{Model}-{ n}"},
        {"{", "{"},
        {"}", "}"},
        {"{{n}}", "{12}"},
        {"a{maker", "a{maker"},
        {"{n}{", "12{"},
        {"}{n}{model", "}12{model"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(expandPattern(c.pattern, fields), c.name) << c.pattern;

    // No identity (none asked, or the query failed): every instrument field is unknown.
    EXPECT_EQ(expandPattern("{maker}-{model}-{serial}-{n}", {std::nullopt, localTimeAt(2026, 3, 4, 5, 6, 7), 1}),
              "unknown-unknown-unknown-1");
    EXPECT_EQ(expandPattern("{n}", {std::nullopt, {}, 18446744073709551615u}), "18446744073709551615");
}

TEST(ExpandPattern, OnlyInstrumentFieldsNeedTheIdentity)
{
    for (const char* needs : {"{maker}", "x{model}y", "{serial}", "{n}-{maker}"})
        EXPECT_TRUE(vorn::files::needsIdentity(needs)) << needs;
    for (const char* not_ : {"", "scope", "{date}{time}{n}", "{Maker}", "{maker", "maker}", "{ serial}"})
        EXPECT_FALSE(vorn::files::needsIdentity(not_)) << not_;
}

// Refused before any capture only when the typed text alone breaks the file name rule.
TEST(ExpandPattern, APatternIsRefusedOnlyWhenNoFieldCanMakeItUsable)
{
    for (const char* bad :
         {"../{n}", "{model}/x", "a:{n}", "{n}.", "{maker} ", "CON", "CON.{n}", "lpt1.{date}", "tab\t{n}", "{n}|"})
        EXPECT_FALSE(vorn::files::patternCanBeUsable(bad)) << bad;
    for (const char* good : {"scope1", "{maker}", "AU{maker}", "COM{n}", "LPT{serial}", "CON{n}", "{model}.{n}",
                             "{date}_{time}", "{", "{word}"})
        EXPECT_TRUE(vorn::files::patternCanBeUsable(good)) << good;
}

} // namespace
