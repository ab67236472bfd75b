// The query language and what is recorded of a drawing, without a database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "akt_writer.h"
#include "catalog_query.h"
#include "drawing_facts.h"
#include "open_drawing.h"

namespace {

using planora::CatalogQuery;
using planora::QueryField;

// Returns the parsed query, or an empty CatalogQuery after recording a failure with the parser's
// error, so the checks that follow run on empty lists instead of stopping the test.
CatalogQuery parsed(const std::string& text) {
    const auto r = planora::parseCatalogQuery(text);
    EXPECT_TRUE(r.query.has_value()) << text << ": " << r.error;
    return r.query.value_or(CatalogQuery{});
}

// Expects the text to be refused and returns the error text; callers look for one German keyword
// in it rather than comparing the whole message.
std::string refusal(const std::string& text) {
    const auto r = planora::parseCatalogQuery(text);
    EXPECT_FALSE(r.query.has_value()) << text;
    return r.error;
}

// Strict bounds become inclusive ones: "<1000" gives high 999 and ">1800" gives low 1801, while
// "..700" leaves the low end open.
TEST(CatalogQuery, VersionComparisonsBecomeInclusiveRanges) {
    const CatalogQuery q = parsed("version:<1000 version:>=2200 version:1000..2100 version:..700");
    ASSERT_EQ(q.versions.size(), 4u);
    EXPECT_FALSE(q.versions[0].low);
    EXPECT_EQ(q.versions[0].high, 999);
    EXPECT_EQ(q.versions[1].low, 2200);
    EXPECT_FALSE(q.versions[1].high);
    EXPECT_EQ(q.versions[2].low, 1000);
    EXPECT_EQ(q.versions[2].high, 2100);
    EXPECT_FALSE(q.versions[3].low);
    EXPECT_EQ(q.versions[3].high, 700);
    EXPECT_EQ(parsed("version:1800").versions[0].low, 1800);
    EXPECT_EQ(parsed("version:>1800").versions[0].low, 1801);
    // Each of these is refused, and the message must mention "Versionsnummer".
    for (const char* bad : {"version:abc", "version:<0", "version:..", "version:1e3"}) {
        EXPECT_NE(refusal(bad).find("Versionsnummer"), std::string::npos) << bad;
    }
}

// A year, month or day widens to its first and last day: 2019 runs from January 1 to December 31,
// and 2020-02 ends on the 29th because 2020 is a leap year.
TEST(CatalogQuery, ChangeDatesCoverWholeDaysMonthsAndYears) {
    const auto year = parsed("geändert:2019").changed.at(0);
    EXPECT_EQ(year.first->year, 2019);
    EXPECT_EQ(year.first->month, 1);
    EXPECT_EQ(year.last->month, 12);
    EXPECT_EQ(year.last->day, 31);
    const auto leap = parsed("geändert:2020-02").changed.at(0);
    EXPECT_EQ(leap.first->day, 1);
    EXPECT_EQ(leap.last->day, 29);
    const auto day = parsed("geändert:31.05.2019").changed.at(0);
    EXPECT_EQ(day.first->day, 31);
    EXPECT_EQ(day.first->month, 5);
    EXPECT_EQ(day.last->day, 31);
    // In a range, the end month 2021-06 closes on June 30.
    const auto range = parsed("geändert:2019..2021-06").changed.at(0);
    EXPECT_EQ(range.first->year, 2019);
    EXPECT_EQ(range.last->year, 2021);
    EXPECT_EQ(range.last->day, 30);
    const auto open = parsed("geändert:..2018").changed.at(0);
    EXPECT_FALSE(open.first);
    // Refused are an impossible day (31.02.), month 13, a two-digit year and a bare "..".
    for (const char* bad : {"geändert:31.02.2020", "geändert:2019-13", "geändert:19", "geändert:.."}) {
        EXPECT_NE(refusal(bad).find("Datum"), std::string::npos) << bad;
    }
}

// The filter name matches with "ß" or "ss" and in any case, and "1:50" and plain "50" both give
// scale 50.
TEST(CatalogQuery, FilterNamesTakeUmlautsSpelledOutFormsAndAnyCase) {
    for (const char* q : {"maßstab:1:50", "massstab:50", "MASSSTAB:1:50"}) {
        const CatalogQuery parsedQuery = parsed(q);
        ASSERT_EQ(parsedQuery.scales.size(), 1u) << q;
        EXPECT_EQ(parsedQuery.scales[0], 50) << q;
    }
    for (const char* q : {"geändert:2019", "geaendert:2019", "GEÄNDERT:2019"}) {
        EXPECT_EQ(parsed(q).changed.size(), 1u) << q;
    }
    // "kunde", "folie" and "datei" name the Info, Layer and FileName fields.
    EXPECT_EQ(parsed("Kunde:müller").texts.at(0).field, QueryField::Info);
    EXPECT_EQ(parsed("folie:möbel").texts.at(0).field, QueryField::Layer);
    EXPECT_EQ(parsed("datei:eg*").texts.at(0).field, QueryField::FileName);
}

TEST(CatalogQuery, PhrasesAndQuotedValuesStayOneCondition) {
    // The quotes are removed, and the space inside stays part of one pattern.
    const CatalogQuery q = parsed("\"Küche 12\" kunde:\"Müller Bau\" ordner:\"/srv/alte pläne\"");
    ASSERT_EQ(q.texts.size(), 2u);
    EXPECT_EQ(q.texts[0].field, QueryField::Any);
    EXPECT_EQ(q.texts[0].pattern, "Küche 12");
    EXPECT_EQ(q.texts[1].pattern, "Müller Bau");
    EXPECT_EQ(q.folders.at(0), "/srv/alte pläne");
    // A word with a colon whose front is no name is a word: a scale written in a text.
    const CatalogQuery scale = parsed("1:50");
    ASSERT_EQ(scale.texts.size(), 1u);
    EXPECT_EQ(scale.texts[0].pattern, "1:50");
}

// Each refusal names its reason: an empty query, only wildcards, an unknown filter, a missing
// value, an unclosed quote, scale 1:0 and a 5000-character query.
TEST(CatalogQuery, QueriesThatCannotBeSearchedSayWhy) {
    EXPECT_NE(refusal("").find("Suchbegriff"), std::string::npos);
    EXPECT_NE(refusal("  *?* ").find("Platzhaltern"), std::string::npos);
    EXPECT_NE(refusal("text:**").find("Platzhaltern"), std::string::npos);
    EXPECT_NE(refusal("farbe:rot").find("Unbekannter Filter „farbe:“"), std::string::npos);
    EXPECT_NE(refusal("kunde:").find("fehlt ein Wert"), std::string::npos);
    EXPECT_NE(refusal("\"offen").find("Anführungszeichen"), std::string::npos);
    EXPECT_NE(refusal("maßstab:1:0").find("Maßstab"), std::string::npos);
    EXPECT_NE(refusal(std::string(5000, 'a')).find("zu lang"), std::string::npos);
}

// Folding makes "ü" equal to "ue" and "ß" equal to "ss", in any case; the byte 0xFC of a drawing
// text folds like a typed "ü", and "*" stays.
TEST(CatalogQuery, TypedAndDrawingTextsFoldAlike) {
    EXPECT_EQ(planora::foldTypedText("Müller"), planora::foldTypedText("MUELLER"));
    EXPECT_EQ(planora::foldTypedText("Straße"), planora::foldDrawingText("STRASSE"));
    EXPECT_EQ(planora::foldTypedText("Küche"), planora::foldDrawingText("K\xFC" "che"));
    EXPECT_EQ(planora::foldTypedText("tür*"), "tuer*");
}

TEST(DrawingFacts, InformationFieldsLayersScalesAndTextsAsTheDrawingHoldsThem) {
    namespace akt = planora::akt;
    akt::Drawing d;
    d.version = 2500;
    d.info[0] = akt::cp1252("Wohnhaus Müller");
    d.info[1] = "*";  // an unused field
    d.info[10] = akt::cp1252("*erste Zeile\x06zweite Zeile");
    akt::addLayer(d, 1, akt::cp1252("Wände"));
    akt::addLayer(d, 2, akt::cp1252("Wände"));
    akt::addLayer(d, 3, "");
    akt::Attributes at;
    at.layer = 1;
    at.scale = 50;
    akt::addLine(d, 0, 0, 1, 1, at);
    at.scale = 100;
    akt::addCircle(d, 0, 0, 2, at);
    akt::addText(d, 0, 0, akt::cp1252("Küche"), {});
    // The random seed in the name keeps concurrent runs with different seeds apart, and the file
    // is removed before the open result is checked.
    const auto path = std::filesystem::temp_directory_path() /
                      ("facts-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                       ".akt");
    ASSERT_TRUE(akt::writeDrawingFile(d, path.string()));
    const planora::OpenResult opened = planora::openDrawing(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(opened.ok()) << opened.error;
    const planora::DrawingFacts f = planora::collectDrawingFacts(*opened.model);
    EXPECT_EQ(f.version, 2500);
    EXPECT_EQ(f.info[planora::kFieldProject], "Wohnhaus Müller");
    EXPECT_EQ(f.info[planora::kFieldStructure], "");
    // The expected text drops the leading "*" and turns the byte 0x06 into a line break.
    EXPECT_EQ(f.info[planora::kFieldRemarks], "erste Zeile\nzweite Zeile");
    // The two layers named "Wände" give one entry, and the unnamed layer gives none.
    EXPECT_EQ(f.layers, std::vector<std::string>{"Wände"});
    EXPECT_EQ(f.scales, (std::vector<std::int32_t>{50, 100}));
    EXPECT_EQ(f.figures.lines, 1u);
    EXPECT_EQ(f.figures.circles, 1u);
    ASSERT_EQ(f.texts.size(), 1u);
    // Texts keep the drawing's cp1252 bytes, while the information fields above are compared as
    // the source's text.
    EXPECT_EQ(f.texts[0], "K\xFC" "che");
    ASSERT_TRUE(f.extents.has_value());
    // The circle of radius 2 around the origin reaches x = -2.
    EXPECT_LE(f.extents->xmin, -2.0);
}

}  // namespace
