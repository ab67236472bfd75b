// The catalogue in the main window on the offscreen platform: "Katalog > Ordner aufnehmen ..."
// indexes a copy of the examples with a zip file, "Katalog > Suchen ..." finds them with their
// previews, and a hit opens in the main window, out of the zip file too, zoomed to its text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "archive_file.h"
#include "catalog_database.h"
#include "catalog_search_window.h"
#include "catalog_writer.h"
#include "command_ids.h"
#include "find_bar.h"
#include "general_options_dialog.h"
#include "main_window.h"
#include "settings_store.h"
#include "zip_io.h"

using namespace planora;

namespace {

// Spins the event loop in slices of at most 20 ms until done() holds or ms milliseconds have
// passed, then asks done() once more, so a condition that turned true during the last slice still
// counts; a timeout gives false, which callers wrap in an assertion.
template <typename Done>
bool waitFor(Done done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Each test gets a fresh temporary folder holding the indexed "pläne" folder, a settings file
// whose catalogue database lies beside it, and a shown main window whose messages are collected
// instead of being shown.
class CatalogWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The umlaut in the folder name puts non-ASCII characters into every indexed path.
        plans_ = dir_.filePath(QStringLiteral("pläne"));
        ASSERT_TRUE(QDir().mkpath(plans_));
        // EG lies beside plans_, not inside it, so the indexed folder holds turnhalle.akt only
        // inside schule.zip, never as a loose drawing.
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("EG"))));
        for (const char* name : {"haus-0700.akt", "haus-1800.akt", "haus-2500.akt"}) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(PLANORA_EXAMPLES_DIR "/") + name,
                                    plans_ + QLatin1Char('/') + QLatin1String(name)));
        }
        // A zip with a folder inside: "schule.zip[EG/turnhalle.akt]".
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLANORA_EXAMPLES_DIR "/haus-1100.akt"),
                                dir_.filePath(QStringLiteral("EG/turnhalle.akt"))));
        // packZip gets the relative name "EG/turnhalle.akt" with bareNames off, so the entry keeps
        // its folder; the working directory is therefore switched to dir_ for the call and
        // restored before the assertion, which could otherwise return early and leave it changed.
        const auto cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path().toStdString());
        Progress progress;
        PackOptions pack;
        pack.bareNames = false;
        const int packed = packZip((plans_ + QStringLiteral("/schule.zip")).toStdString(),
                                   {"EG/turnhalle.akt"}, pack, progress);
        std::filesystem::current_path(cwd);
        ASSERT_EQ(packed, 0);
        // An archive in the folder listing a drawing kept elsewhere: "liste.ad[garage.akt]".
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("extern"))));
        ASSERT_TRUE(QFile::copy(QStringLiteral(PLANORA_EXAMPLES_DIR "/haus-0510.akt"),
                                dir_.filePath(QStringLiteral("extern/garage.akt"))));
        // The label is the name the entry shows inside liste.ad, while the path points outside
        // plans_; the index lists the hit as "liste.ad[garage.akt]", but opening it must follow
        // the path.
        ArchiveItem item;
        item.entry.texts[DocumentEntry::kLabel] = "garage.akt";
        item.entry.texts[DocumentEntry::kPath] =
            dir_.filePath(QStringLiteral("extern/garage.akt")).toStdString();
        // One 16 by 16 thumbnail whose 256 pixels all have every bit set; writeArchiveFile reports
        // success with an empty string.
        ImageListData thumbs{16, 16, {{16, 16, std::vector<std::uint32_t>(256, ~0u)}}};
        ASSERT_EQ(writeArchiveFile((plans_ + QStringLiteral("/liste.ad")).toStdString(), &thumbs,
                                   {&item, 1}),
                  "");

        // The catalogue database setting points into dir_, so indexing and searching never reach a
        // database outside this test.
        settings_ = std::make_unique<SettingsStore>(dir_.filePath(QStringLiteral("Planora.conf")));
        settings_->writeStringSetting(QStringLiteral("Katalogdatenbank"),
                                      dir_.filePath(QStringLiteral("katalog.sqlite")));
        window_ = std::make_unique<MainWindow>(*settings_);
        // Messages are recorded rather than shown, so tests read the index summary and can check
        // that nothing went wrong; the folder runner answers the folder question with plans_
        // instead of opening a dialog.
        window_->setMessageHandler([this](const MessageRequest& r) { messages_.push_back(r); });
        window_->setCatalogFolderRunner([this](const QString&) { return plans_; });
        window_->setBackgroundLoadDelay(-1);
        window_->resize(1000, 700);
        window_->show();
        // Lets the window show and lay out before a test acts on it.
        QApplication::processEvents();
    }

    // Indexes the folder through the menu command; returns the summary shown.
    QString indexThroughMenu() {
        // Cleared first so that back() is the last message of this run; with no message the
        // summary is an empty string.
        messages_.clear();
        window_->executeCommand(CmdCatalogIndex);
        return messages_.empty() ? QString() : messages_.back().text;
    }

    // Opens the search window through its command, types the query and waits until the search has
    // finished with at least one row; a failed wait prints the status label. A query without hits
    // would time out after 20 s, so callers pass only queries that match.
    CatalogSearchWindow& search(const QString& query) {
        window_->executeCommand(CmdCatalogSearch);
        CatalogSearchWindow* w = window_->catalogWindow();
        EXPECT_NE(w, nullptr);
        w->queryField()->setText(query);
        EXPECT_TRUE(waitFor([&] { return !w->searching() && w->model().rowCount() > 0; }))
            << w->statusLabel()->text().toStdString();
        return *w;
    }

    QTemporaryDir dir_;
    QString plans_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
    std::vector<MessageRequest> messages_;
};

// First row whose path ends with pathEnd, or -1 when no row does.
int rowOf(const CatalogSearchWindow& w, const QString& pathEnd) {
    for (int row = 0; row < w.model().rowCount(); ++row) {
        if (w.model().result(row)->path.endsWith(pathEnd)) {
            return row;
        }
    }
    return -1;
}

}  // namespace

TEST_F(CatalogWindowTest, IndexedFolderIsSearchedWithPreviewsAndAZipHitOpensZoomedToItsText) {
    QStringList titles;
    for (const QAction* a : window_->menuBar()->actions()) {
        titles << a->text();
    }
    // mid(5) drops the first five menu titles, so this holds only with exactly seven menus,
    // Werkzeuge then Katalog last.
    EXPECT_EQ(titles.mid(5), (QStringList{"&Werkzeuge", "&Katalog"}));

    const QString summary = indexThroughMenu();
    // Five drawings: the three copied examples, the entry in schule.zip and the drawing listed in
    // liste.ad.
    EXPECT_TRUE(summary.contains(QStringLiteral("5 Zeichnungen gelesen"))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("0 übersprungen"))) << summary.toStdString();
    // Cleared so that the final check sees only messages caused by opening the hit.
    messages_.clear();

    CatalogSearchWindow& w = search(QStringLiteral("küche"));
    const int zipRow = rowOf(w, QStringLiteral("schule.zip[EG/turnhalle.akt]"));
    ASSERT_GE(zipRow, 0);
    // Every one of the five indexed drawings is expected to match "küche".
    EXPECT_EQ(w.model().rowCount(), 5);
    for (const CatalogResult& r : w.model().results()) {
        EXPECT_FALSE(r.thumbnail.isNull()) << r.path.toStdString();
        ASSERT_FALSE(r.matches.empty());
    }
    EXPECT_TRUE(w.statusLabel()->text().startsWith(QStringLiteral("5 Zeichnungen gefunden")));

    // A double click (activation) opens the drawing out of the zip file, zoomed to the text.
    w.resultList()->setCurrentIndex(w.model().index(zipRow));
    // Emitting activated directly stands in for the double click; the current index is set first
    // so the list and the signal agree.
    emit w.resultList()->activated(w.model().index(zipRow));
    ASSERT_TRUE(waitFor([&] { return window_->viewerState().drawing.loaded; }));
    // The loaded path is where the zip entry was unpacked; originOf maps it back to the archive
    // notation.
    const auto origin =
        window_->zipFolders().originOf(window_->viewerState().drawing.currentDrawingPath);
    ASSERT_TRUE(origin);
    EXPECT_TRUE(
        QString::fromStdString(*origin).endsWith(QStringLiteral("schule.zip[EG/turnhalle.akt]")));
    EXPECT_TRUE(window_->findBar()->isVisible());
    // A current find hit means the view was zoomed to the matched text.
    EXPECT_TRUE(waitFor([&] { return window_->findBar()->session().current().has_value(); }));
    EXPECT_TRUE(messages_.empty()) << messages_.front().text.toStdString();
}

// A word in more drawings than a search looks at: the window must not give the count it stopped
// at as the number found.
TEST_F(CatalogWindowTest, SearchStoppedAtItsLimitSaysMoreWereFoundNotExactlyThatMany) {
    // Writes 1200 drawings straight into the same database file the window searches, without
    // indexing, each with its own hash, path and text "Flur n".
    CatalogDatabase db;
    std::string error;
    ASSERT_TRUE(db.open(dir_.filePath(QStringLiteral("katalog.sqlite")).toStdString(), error))
        << error;
    // The lambda returns false at the first failed write, so the transaction reports failure with
    // error holding the writer's message.
    ASSERT_TRUE(db.inTransaction(
        [&] {
            CatalogWriter writer(db);
            if (!writer.prepare(error)) return false;
            for (int n = 0; n < 1200; ++n) {
                DrawingFacts f;
                f.version = 2500;
                f.texts = {"Flur " + std::to_string(n)};
                // The file row is tied to the content through row.hash; written is an output flag
                // the test does not check.
                const ContentRow row = makeContentRow("h" + std::to_string(n), f, {});
                bool written = false;
                if (!writer.addContent(row, error) ||
                    !writer.addFile("/srv/p" + std::to_string(n) + ".akt", 1, 1, row.hash,
                                    written, error)) {
                    return false;
                }
            }
            return true;
        },
        error))
        << error;
    // Lowercase "flur" must find "Flur n": 1200 hits exceed the count the search looks at, so the
    // status must say more than 1.000 and name the 100 shown.
    CatalogSearchWindow& w = search(QStringLiteral("flur"));
    EXPECT_TRUE(w.statusLabel()->text().startsWith(
        QStringLiteral("Mehr als 1.000 Zeichnungen gefunden, die 100 besten gezeigt")))
        << w.statusLabel()->text().toStdString();
}

// Opened records the path of each open request, so the test sees which hit Enter chose.
TEST_F(CatalogWindowTest, EnterRightAfterTypingOpensTheAnswerToWhatWasTypedNotTheOneBefore) {
    indexThroughMenu();
    CatalogSearchWindow& w = search(QStringLiteral("küche"));
    ASSERT_GT(w.model().rowCount(), 1);
    QString opened;
    QObject::connect(&w, &CatalogSearchWindow::openRequested,
                     [&](const QString& path, const QString&) { opened = path; });
    // Enter before the typing pause is over, with the old results still in the list.
    w.queryField()->setText(QStringLiteral("datei:haus-2500*"));
    QTest::keyClick(w.queryField(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !opened.isEmpty(); }));
    // Any of the old "küche" results would end differently, so this shows the typed query was run.
    EXPECT_TRUE(opened.endsWith(QStringLiteral("/haus-2500.akt"))) << opened.toStdString();
}

// The runner replaces showing the dialog: it presses OK on a misspelled scheme, then on a
// PostgreSQL address the dialog must also refuse, and finally on a local file, which is accepted.
TEST_F(CatalogWindowTest, DatabaseSettingRefusesATypoInsteadOfMakingAFileNamedLikeIt) {
    bool accepted = false;
    QString shownProblem;
    window_->setOptionsDialogRunner([&](GeneralOptionsDialog& d) {
        QPushButton* ok = nullptr;
        // The OK button is found by its text among the dialog's children.
        for (QPushButton* b : d.findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("OK"))
                ok = b;
        }
        EXPECT_NE(ok, nullptr);
        d.catalogDatabaseField()->setText(QStringLiteral("postgresq://büro/katalog"));
        ok->click();
        // A result other than Accepted means the dialog stayed open after the refusal.
        EXPECT_FALSE(d.result() == QDialog::Accepted);
        EXPECT_TRUE(d.catalogProblemLabel()->isVisibleTo(&d));
        shownProblem = d.catalogProblemLabel()->text();
        d.catalogDatabaseField()->setText(QStringLiteral("postgresql://niemand@127.0.0.1:1/k"));
        ok->click();
        EXPECT_FALSE(d.result() == QDialog::Accepted);
        d.catalogDatabaseField()->setText(dir_.filePath(QStringLiteral("büro.sqlite")));
        ok->click();
        accepted = d.result() == QDialog::Accepted;
        return accepted;
    });
    window_->executeCommand(CmdGeneralOptions);
    EXPECT_FALSE(shownProblem.isEmpty());
    // The relative name is looked up in the working directory, where a file named after the typo's
    // scheme would appear.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("postgresq:")));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(settings_->readStringSetting(QStringLiteral("Katalogdatenbank")),
              dir_.filePath(QStringLiteral("büro.sqlite")));
    // Accepting the local path creates the database file.
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(QStringLiteral("büro.sqlite"))));
}

TEST_F(CatalogWindowTest, ArchiveHitOpensTheListedDrawingKeptOutsideTheIndexedFolder) {
    indexThroughMenu();
    messages_.clear();
    CatalogSearchWindow& w = search(QStringLiteral("datei:garage*"));
    // Only the entry of liste.ad matches "garage"; extern lies outside the indexed folder.
    ASSERT_EQ(w.model().rowCount(), 1);
    const QString path = w.model().result(0)->path;
    EXPECT_TRUE(path.endsWith(QStringLiteral("/liste.ad[garage.akt]"))) << path.toStdString();
    // Opening goes to the listed file in extern, not into liste.ad.
    ASSERT_TRUE(window_->openCatalogHit(path, QString()));
    EXPECT_EQ(QString::fromStdString(window_->viewerState().drawing.currentDrawingPath),
              dir_.filePath(QStringLiteral("extern/garage.akt")));
    EXPECT_TRUE(messages_.empty());
    // Gone since it was indexed: said, and nothing else is opened.
    ASSERT_TRUE(QFile::remove(dir_.filePath(QStringLiteral("extern/garage.akt"))));
    // With the listed file removed, opening fails and exactly one message explains it.
    EXPECT_FALSE(window_->openCatalogHit(path, QString()));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("Katalog auf")))
        << messages_[0].text.toStdString();
}
