// The table of instrument kinds: the built-in text read back, the user's file adding and
// overriding kinds, what is refused and why, and which kind an identity gets.

#include "core/instrument/kinds.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>

namespace {

namespace instrument = vorn::instrument;
using vorn::instrument::parseIdentity;

TEST(Kinds, TheBuiltInTableIsReadWholeAndPrintsBackAsItself)
{
    const instrument::KindTable table = instrument::parseKinds(instrument::builtInKindsText(), instrument::kBuiltIn);
    EXPECT_TRUE(table.notices.empty());
    ASSERT_EQ(table.kinds.size(), 8u);
    for (const instrument::Kind& kind : table.kinds)
        EXPECT_EQ(kind.origin, "built in") << kind.name;
    // The last row takes any instrument, with the screen query of VORN's own.
    EXPECT_TRUE(instrument::takesAny(table.kinds.back()));
    EXPECT_EQ(table.kinds.back().query, ":display:data?");
    EXPECT_EQ(std::count_if(table.kinds.begin(), table.kinds.end(), instrument::takesAny), 1);
    // Printed in the file's format, it reads back the same.
    EXPECT_EQ(instrument::parseKinds(instrument::kindsText(table.kinds), instrument::kBuiltIn).kinds, table.kinds);
}

TEST(Kinds, EachIdentityGetsItsKind)
{
    const struct {
        const char* idn;
        const char* kind;
    } cases[] = {
        {"KEYSIGHT TECHNOLOGIES,DSO-X 2024A,MY1234,02.50", "Keysight InfiniiVision"},
        {"AGILENT TECHNOLOGIES,MSO-X 3054A,MY1234,02.41", "Keysight InfiniiVision"},
        {"Keysight Technologies,DSOX1204G,CN1234,01.10", "Keysight InfiniiVision"},
        {"Keysight Technologies,34465A,MY5450,A.03", "Keysight HCOPy SDUMp"},
        {"Agilent Technologies,33522B,MY5200,3.05", "Keysight HCOPy SDUMp"},
        {"Agilent Technologies,53230A,MY5000,02.05", "Keysight HCOPy SDUMp"},
        {"Rohde&Schwarz,HMO1202,123,05.886", "R&S HMO RTB"},
        {"HAMEG,HMO3054,123,05.886", "R&S HMO RTB"},
        {"Rohde&Schwarz,RTB2004,1333.1005k04/1,02.202", "R&S HMO RTB"},
        {"Rohde&Schwarz,RTO,1316.1000k14/200153,1.30.0.25", "R&S file"},
        {"ROHDE&SCHWARZ,FSV-7,100001,2.30", "R&S file"},
        {"Siglent Technologies,SDS1104X-E,SDS0001,8.2", "Siglent"},
        {"SIGLENT,SDG2042X,SDG0001,2.01", "Siglent"},
        {"*IDN Siglent Technologies,SDS2104X Plus,SDS0002,1.3", "Siglent"}, // its header echoed
        {"TEKTRONIX,MSO2024B,C012345,CF:91.1CT FV:v1.56", "Tektronix hard copy"},
        {"TEKTRONIX,TDS 2022,0,CF:91.1CT FV:v6.00", "Tektronix hard copy"},
        {"TEKTRONIX,MSO64,C054321,CF:91.1CT FV:1.30", "Tektronix MSO4/5/6"},
        {"TEKTRONIX,MSO44B,C054321,CF:91.1CT FV:2.0", "Tektronix MSO4/5/6"},
        {"TEKTRONIX,MSO4034,C0001,CF:91.1CT", "Any other"}, // the older 4000 series is no 4 Series
        {"VORN,ScopeSim,SIM0001,1.0", "Any other"},
        {"", "Any other"},
    };
    for (const auto& c : cases) {
        const instrument::Kind* kind = instrument::kindOf(instrument::builtInKinds(), parseIdentity(c.idn));
        EXPECT_EQ(kind ? kind->name : std::string(), c.kind) << c.idn;
    }
}

TEST(Kinds, AFileKindsStepsNameItsFile)
{
    const instrument::Kind* tek =
        instrument::kindOf(instrument::builtInKinds(), parseIdentity("TEKTRONIX,MSO58,C1,FV:1"));
    ASSERT_NE(tek, nullptr);
    EXPECT_EQ(instrument::stepsOf(*tek), (instrument::ScreenSteps{{"SAVE:IMAGe \"vorn-screen.png\""},
                                                                  "*OPC?",
                                                                  "FILESystem:READFile \"vorn-screen.png\"",
                                                                  "FILESystem:DELEte \"vorn-screen.png\""}));
}

TEST(Kinds, PatternsAreGlobsWithAlternativesInAnyLetterCase)
{
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"DSO-X*", "dso-x 2024a", true}, {"3446?A", "34465A", true},  {"3446?A", "34465", false},
        {"A | B* | C", "bee", true},     {"A | B* | C", "D", false},  {"*", "", true},
        {"RTO*", " RTO2044 ", true},     {"MSO5?", "MSO58LP", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instrument::matchesPattern(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(Kinds, WhatCannotBeUsedIsLeftOutWithWhereAndWhy)
{
    const struct {
        const char* text;
        const char* notice;
    } cases[] = {
        {"query = X?\n", "kinds.ini:1: a key before the first [kind]"},
        {"[A]\nmaker = M\nmodel = *\n", "kinds.ini:1: the kind \"A\" is left out: it needs maker, model and query"},
        {"[A]\nmaker = M\nmodel = *\nquery = X?\ncolour = red\n", "kinds.ini:5: unknown key \"colour\""},
        {"[A]\nmaker = M\nmodel = *\nquery = X?\njust text\n", "kinds.ini:5: not \"key = value\": just text"},
        {"[]\n", "kinds.ini:1: a kind's name goes between [ and ]"},
        {"[A]\nmaker = M\nmodel = *\nfile = a\tb\nquery = X? '{file}'\n",
         "kinds.ini:1: the kind \"A\" is left out: each command must be one line of text"},
    };
    for (const auto& c : cases) {
        const instrument::KindTable table = instrument::parseKinds(c.text, "kinds.ini");
        ASSERT_FALSE(table.notices.empty()) << c.text;
        EXPECT_EQ(table.notices.front(), c.notice) << c.text;
    }
}

// The user's file: a kind of a built-in name replaces it in its place; a new one comes
// first, so that it wins for an instrument both take.
TEST(Kinds, TheUsersFileAddsAndOverridesKinds)
{
    vorn::test::TempDir dir;
    const auto file = dir.path() / "kinds.ini";
    std::ofstream(file) << "; mine\n"
                           "[siglent]\nmaker = Siglent*\nmodel = SDS*\nquery = :DISP:DATA?\n\n"
                           "[Lab bench DMM]\nmaker = Siglent*\nmodel = SDM3065X\nquery = SCDP\nsetup = *CLS\n";
    const instrument::KindTable table = instrument::kindsInEffect(file);
    EXPECT_TRUE(table.notices.empty());
    ASSERT_EQ(table.kinds.size(), 9u);
    EXPECT_EQ(table.kinds[0].name, "Lab bench DMM");
    EXPECT_EQ(table.kinds[0].origin, file.string() + ":7");
    EXPECT_EQ(table.kinds[5].name, "siglent") << "in the built-in one's place";
    EXPECT_EQ(table.kinds[5].origin, file.string() + ":2");
    EXPECT_EQ(instrument::kindOf(table.kinds, parseIdentity("SIGLENT,SDM3065X,1,1"))->name, "Lab bench DMM");
    EXPECT_EQ(instrument::kindOf(table.kinds, parseIdentity("SIGLENT,SDS1202X-E,1,1"))->query, ":DISP:DATA?");
    EXPECT_EQ(instrument::kindOf(table.kinds, parseIdentity("SIGLENT,SDG1032X,1,1"))->name, "Any other")
        << "its patterns are the user's";

    EXPECT_EQ(instrument::kindsInEffect(dir.path() / "none.ini").kinds, instrument::builtInKinds());
}

} // namespace
