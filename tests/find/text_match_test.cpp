// The find rules: what a typed pattern finds in the Windows-1252 texts of a drawing.
#include <gtest/gtest.h>

#include <string>

#include "text_encoding.h"
#include "text_match.h"

namespace planora {
namespace {

// A drawing text as the file holds it.
std::string cp(const char* utf8) {
    return toCp1252FromUtf8(utf8);
}

TEST(TextMatch, SharpSAndUmlautsMatchTheirSpelledOutFormsInAnyCase) {
    EXPECT_TRUE(TextPattern("strasse").matches(cp("Hauptstraße 5")));
    EXPECT_TRUE(TextPattern("STRASSE").matches(cp("Straße")));
    EXPECT_TRUE(TextPattern("Straße").matches(cp("STRASSE")));
    EXPECT_TRUE(TextPattern("müller").matches(cp("Kunde: MUELLER")));
    EXPECT_TRUE(TextPattern("Mueller").matches(cp("Müller")));
    EXPECT_TRUE(TextPattern("ÖLTANK").matches(cp("öltank")));
    EXPECT_TRUE(TextPattern("élan").matches(cp("ÉLAN")));
    EXPECT_FALSE(TextPattern("muller").matches(cp("Müller")));
    // The span is in bytes of the original text: "ß" is one byte there.
    const auto span = TextPattern("strasse").find(cp("Hauptstraße 5"));
    ASSERT_TRUE(span);
    EXPECT_EQ(span->begin, 5u);
    EXPECT_EQ(span->end, 11u);
}

TEST(TextMatch, WildcardsStandForRunsAndSingleCharactersAnywhereInTheText) {
    EXPECT_TRUE(TextPattern("R?um 2.*4").matches(cp("EG Raum 2.14 Büro")));
    EXPECT_TRUE(TextPattern("raum*14").matches(cp("Raum 2.14")));
    EXPECT_FALSE(TextPattern("Rau?").matches(cp("Rau")));
    EXPECT_TRUE(TextPattern("ab*ab").matches(cp("abab")));
    EXPECT_FALSE(TextPattern("ab*ab").matches(cp("aba")));
    EXPECT_TRUE(TextPattern("aab").matches(cp("aaab")));
    EXPECT_TRUE(TextPattern("a*b*c").matches(cp("acbac")));
    EXPECT_FALSE(TextPattern("a*b*c").matches(cp("acba")));
    const auto span = TextPattern("*raum*14*").find(cp("EG Raum 2.14 Büro"));
    ASSERT_TRUE(span);
    EXPECT_EQ(span->begin, 3u);
    EXPECT_EQ(span->end, 12u);
}

TEST(TextMatch, UnsearchablePatternsAreRefusedWithAReason) {
    EXPECT_EQ(TextPattern("").problem(), TextPattern::Problem::Empty);
    EXPECT_EQ(TextPattern("   ").problem(), TextPattern::Problem::Empty);
    EXPECT_EQ(TextPattern("*?*").problem(), TextPattern::Problem::OnlyWildcards);
    EXPECT_EQ(TextPattern(std::string(257, 'x')).problem(), TextPattern::Problem::TooLong);
    EXPECT_TRUE(TextPattern(std::string(256, 'x')).usable());
    EXPECT_FALSE(TextPattern("*").matches(cp("alles")));
    EXPECT_FALSE(TextPattern("").problemText().empty());
    // A character no Windows-1252 text holds is searched for, and found nowhere.
    const TextPattern arrow("Ausgang →");
    EXPECT_TRUE(arrow.usable());
    EXPECT_FALSE(arrow.matches(cp("Ausgang ?")));
}

}  // namespace
}  // namespace planora
