// The rules of the search window's results, and the searching thread's answers to what goes
// wrong, without a window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "catalog_results.h"
#include "catalog_searcher.h"

using namespace planora;

namespace {

// Waits for the searcher's answer to search 1.
std::shared_ptr<const CatalogAnswer> answerTo(const QString& location, const QString& query) {
    CatalogSearcher searcher(location);
    std::shared_ptr<const CatalogAnswer> got;
    QObject::connect(&searcher, &CatalogSearcher::answered,
                     [&](quint64, std::shared_ptr<const CatalogAnswer> a) { got = std::move(a); });
    searcher.search(1, query);
    QElapsedTimer clock;
    clock.start();
    while (!got && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return got;
}

}  // namespace

TEST(CatalogResults, MatchInContextIsFoundInShortenedAndDifferentlyCasedTexts) {
    const ContextParts plain = contextParts(QStringLiteral("Küche 12 m²"), QStringLiteral("Küche"));
    EXPECT_EQ(plain.before, QString());
    EXPECT_EQ(plain.match, QStringLiteral("Küche"));
    EXPECT_EQ(plain.after, QStringLiteral(" 12 m²"));
    // Found with another case, the text's own letters are shown.
    const ContextParts cased = contextParts(QStringLiteral("WOHNKÜCHE"), QStringLiteral("küche"));
    EXPECT_EQ(cased.before, QStringLiteral("WOHN"));
    EXPECT_EQ(cased.match, QStringLiteral("KÜCHE"));
    // A match cut off by shortening leaves the text whole instead of a wrong mark.
    const ContextParts lost = contextParts(QStringLiteral("… Flur"), QStringLiteral("Bad"));
    EXPECT_EQ(lost.before, QStringLiteral("… Flur"));
    EXPECT_TRUE(lost.match.isEmpty());
    EXPECT_TRUE(lost.after.isEmpty());
}

TEST(CatalogResults, ZoomGoesOnlyToTextsOfTheDrawingNeverToFileNamesOrFields) {
    CatalogResult r;
    r.matches = {{QStringLiteral("Dateiname"), QStringLiteral("kueche.akt"),
                  QStringLiteral("kueche"), false},
                 {QStringLiteral("Projekt"), QStringLiteral("Küche Müller"),
                  QStringLiteral("Küche"), false}};
    EXPECT_FALSE(zoomText(r));
    r.matches.push_back(
        {QStringLiteral("Text"), QStringLiteral("Wohnküche"), QStringLiteral("küche"), true});
    EXPECT_EQ(zoomText(r), QStringLiteral("küche"));
}

TEST(CatalogResults, TimeLeftNeverDividesByZeroAndCountsInMinutesPastOne) {
    EXPECT_TRUE(timeLeftText(0, 100, 5.0).isEmpty());    // nothing done yet
    EXPECT_TRUE(timeLeftText(100, 100, 5.0).isEmpty());  // all done
    EXPECT_TRUE(timeLeftText(120, 100, 5.0).isEmpty());  // more than counted: no negative time
    EXPECT_EQ(timeLeftText(10, 30, 5.0), QStringLiteral("noch etwa 10 s"));
    EXPECT_EQ(timeLeftText(1, 100, 2.0), QStringLiteral("noch etwa 3 min 18 s"));
}

TEST(CatalogSearcher, EveryFailureComesBackAsItsGermanMessageNotAsAnEmptyList) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("leer.sqlite"));
    // Nothing indexed yet.
    auto a = answerTo(file, QStringLiteral("küche"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, CatalogAnswer::Kind::EmptyCatalog);
    EXPECT_TRUE(a->message.startsWith(QStringLiteral("Der Katalog ist leer")))
        << a->message.toStdString();
    // Opening the window (an empty query) says so at once.
    a = answerTo(file, QString());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, CatalogAnswer::Kind::EmptyCatalog);
    // A query the parser refuses: its own message, before any database is asked.
    a = answerTo(QStringLiteral("postgresql://niemand@127.0.0.1:1/katalog"),
                 QStringLiteral("** ?"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, CatalogAnswer::Kind::BadQuery);
    EXPECT_FALSE(a->message.isEmpty());
    // A server nobody answers on.
    a = answerTo(QStringLiteral("postgresql://niemand@127.0.0.1:1/katalog"),
                 QStringLiteral("küche"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->kind, CatalogAnswer::Kind::Unavailable);
    EXPECT_TRUE(a->message.contains(QStringLiteral("Katalogdatenbank")) ||
                a->message.contains(QStringLiteral("Treiber")))
        << a->message.toStdString();
}
