// "Werkzeuge > Vergleichen mit ..." in the main window on the offscreen platform: two entries
// selected in the document list are compared, the one listed first as the older revision, and
// the window walks, frames and hides the changes; the same file twice is refused.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "akt_writer.h"
#include "compare_window.h"
#include "document_list_widget.h"
#include "graphics_window.h"
#include "main_window.h"
#include "settings_store.h"

using namespace planora;

namespace {

class CompareCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        settings_ = std::make_unique<SettingsStore>(dir_.filePath(QStringLiteral("Planora.conf")));
        window_ = std::make_unique<MainWindow>(*settings_);
        window_->setMessageHandler([this](const MessageRequest& r) { messages_.push_back(r); });
        window_->resize(1000, 700);
        window_->show();
        QApplication::processEvents();
    }

    // Four walls; the later revision adds a fifth far below them.
    QString revision(const char* name, bool extraWall) {
        akt::Drawing d;
        d.version = 2500;
        for (int i = 0; i < 4; ++i) {
            akt::addLine(d, 0, i * 3, 12, i * 3, akt::Attributes{1, 1, 1, 100});
        }
        if (extraWall) {
            akt::addLine(d, 0, -20, 12, -20, akt::Attributes{1, 1, 1, 100});
        }
        akt::addLayer(d, 1, "Folie 1");
        const QString path = dir_.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(akt::writeDrawingFile(d, path.toStdString()));
        return path;
    }

    QTemporaryDir dir_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
    std::vector<MessageRequest> messages_;
};

TEST_F(CompareCommandTest, TwoSelectedListEntriesAreComparedTheFirstListedAsTheOlder) {
    MainWindow& w = *window_;
    ASSERT_EQ(w.openFile(revision("plan_b.akt", false), true, true), 0);
    ASSERT_EQ(w.openFile(revision("plan_c.akt", true), true, true), 0);
    DocumentListWidget* list = w.documentListWidget();
    ASSERT_EQ(list->count(), 2);
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    ASSERT_EQ(list->selectedEntryIndexes(), (std::vector<int>{0, 1}));

    QAction* item = nullptr;
    for (QAction* a : w.menu(QStringLiteral("&Werkzeuge"))->actions()) {
        item = a->text() == QStringLiteral("&Vergleichen mit ...") ? a : item;
    }
    ASSERT_NE(item, nullptr);
    item->trigger();
    CompareWindow* compare = w.compareWindow();
    ASSERT_NE(compare, nullptr);
    QSignalSpy done(compare, &CompareWindow::comparisonDone);
    ASSERT_TRUE(done.wait(30000));
    ASSERT_TRUE(done.at(0).at(0).toBool());
    EXPECT_TRUE(messages_.empty());

    // Older first: the fifth wall is added, not removed.
    ASSERT_EQ(compare->result()->changes.size(), 1u);
    EXPECT_EQ(compare->result()->changes[0].kind, ChangeKind::Added);
    EXPECT_EQ(compare->changeTitle(), QStringLiteral("1 Änderung"));

    // Next zooms to the set and frames it.
    compare->nextChange();
    EXPECT_EQ(compare->changeTitle(), QStringLiteral("Änderung 1 von 1"));
    const auto& marked = compare->graphicsWindow()->overlay().marked;
    ASSERT_TRUE(marked.has_value());
    EXPECT_LT(marked->ymin, -20.0);
    EXPECT_GT(marked->ymax, -20.0);
    const double shown =
        compare->graphicsWindow()->unitsPerPixel() * compare->graphicsWindow()->height();
    EXPECT_LT(shown, 15.0);  // zoomed in from the whole drawing, 32 units high

    // Hiding the added hides the wall and passes over its set.
    compare->setGroupShown(CompareGroup::Added, false);
    const DrawingModel& d = compare->viewerState().drawing;
    int visible = 0;
    for (std::size_t i = 0; i < d.store.elementCount(); ++i) {
        visible += d.store.elementArray()[i].visible() ? 1 : 0;
    }
    EXPECT_EQ(visible, 4);
    compare->nextChange();
    EXPECT_FALSE(compare->currentChange().has_value());
    EXPECT_FALSE(compare->graphicsWindow()->overlay().marked.has_value());

    // The export names both files in its legend and leaves the hidden group out.
    const QString svg = dir_.filePath(QStringLiteral("vergleich.svg"));
    ASSERT_TRUE(compare->exportTo(svg));
    QFile written(svg);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Vergleich alt: plan_b.akt")));
    EXPECT_FALSE(text.contains(QStringLiteral("hinzugefügt")));

    // Swapped, the same wall is removed: compared again from the drawings already read.
    QSignalSpy again(compare, &CompareWindow::comparisonDone);
    compare->swapRevisions();
    ASSERT_TRUE(again.wait(30000));
    ASSERT_EQ(compare->result()->changes.size(), 1u);
    EXPECT_EQ(compare->result()->changes[0].kind, ChangeKind::Removed);

    // Leaving the comparison goes back to the main window and its drawing.
    compare->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.compareWindow(), nullptr);
    EXPECT_TRUE(w.viewerState().drawing.loaded);
}

TEST_F(CompareCommandTest, TheShownDrawingAgainstItselfIsRefused) {
    MainWindow& w = *window_;
    const QString path = revision("plan.akt", false);
    ASSERT_EQ(w.openFile(path, true, true), 0);
    QString askedIn;
    w.setCompareFileRunner([&](const QString& folder) {
        askedIn = folder;
        return path;
    });
    w.executeCommand(CmdCompare);
    EXPECT_EQ(askedIn, dir_.path());
    EXPECT_EQ(w.compareWindow(), nullptr);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("dieselbe Datei")));
}

}  // namespace
