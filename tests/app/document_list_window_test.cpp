// The document list column in the main window on the offscreen platform: listing drawings from
// the intake, showing, deleting and refreshing entries, the information dialog, archives saved
// and opened through the intake, and archives whose stored paths do not exist here.
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include "akt_writer.h"
#include "command_ids.h"
#include "document_list_widget.h"
#include "drawing_info_dialog.h"
#include "local_file_names.h"
#include "main_window.h"
#include "settings_store.h"
#include "test_files.h"

using namespace planora;

namespace {

// The examples folder comes from PLANORA_EXAMPLES_DIR, joined to the "/" literal at compile time.
QString example(const char* name) {
    return QStringLiteral(PLANORA_EXAMPLES_DIR "/") + QString::fromLatin1(name);
}

class DocumentListWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    MainWindow& makeWindow() {
        // The old window goes before the store it was given is replaced, so it never outlives its
        // settings.
        window_.reset();
        settings_ = std::make_unique<SettingsStore>(dir_.filePath(QStringLiteral("P.conf")));
        window_ = std::make_unique<MainWindow>(*settings_);
        // Messages are collected instead of shown, so tests read them back without a dialog.
        window_->setMessageHandler([this](const MessageRequest& r) { messages_.push_back(r); });
        window_->resize(1000, 700);
        window_->show();
        QApplication::processEvents();
        return *window_;
    }

    QString copyExample(const char* name, const QString& as) {
        QFile source(example(name));
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        return planora::testing::writeFile(as, source.readAll());
    }

    QString currentPath() const {
        // The model keeps the path in local bytes; converting it lets it compare with the test's
        // QString paths.
        return fileNameFromLocal(
            QByteArray::fromStdString(window_->viewerState().drawing.currentDrawingPath));
    }

    QString file(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
    std::vector<MessageRequest> messages_;
};

QPoint placeOf(DocumentListWidget* list, int row) {
    // Top-left of a row's cell in viewport coordinates.
    return list->visualRect(list->model()->index(row, 0)).topLeft();
}

}  // namespace

TEST_F(DocumentListWindowTest, ShowingAnEntryOpensItWithoutListingItAgainAndDeleteLeavesAGap) {
    MainWindow& w = makeWindow();
    DocumentListWidget* list = w.documentListWidget();
    const QString a = example("haus-0700.akt");
    const QString b = example("haus-1800.akt");
    const QString c = example("haus-2500.akt");
    for (const QString& path : {a, b, c}) {
        ASSERT_EQ(w.openFile(path, true, true), 0);
    }
    QApplication::processEvents();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("haus-1800.akt"));
    for (int row = 0; row < 3; ++row) {
        // Rows stand 97 (thumbnail height) plus 25 apart below a margin of 10: y 10, 132 and 254.
        EXPECT_EQ(placeOf(list, row), QPoint(10, 10 + row * (97 + 25))) << row;
        EXPECT_EQ(list->list().thumbnailOf(list->list().items()[row]).size(), QSize(122, 97));
    }
    // The drawing opened last is the current entry: showing it changes nothing.
    w.executeCommand(CmdListShow);
    EXPECT_EQ(currentPath(), c);

    // Row 1 is haus-1800; showing it loads b as the current drawing.
    list->setCurrentRow(1);
    w.executeCommand(CmdListShow);
    EXPECT_EQ(currentPath(), b);
    EXPECT_EQ(list->count(), 3);  // shown, not listed again
    EXPECT_TRUE(messages_.empty());

    // Deleting the middle item keeps the last one where it was until the list is arranged.
    w.executeCommand(CmdListDelete);
    QApplication::processEvents();
    ASSERT_EQ(list->count(), 2);
    // Deleting the current entry leaves none current.
    EXPECT_EQ(list->currentEntryIndex(), -1);
    // The former third entry is now row 1 but keeps y 254 (10 + 2 * 122); the gap stays until
    // compacted.
    EXPECT_EQ(placeOf(list, 1), QPoint(10, 10 + 2 * (97 + 25)));
    // With no current entry, Show leaves b loaded.
    w.executeCommand(CmdListShow);
    EXPECT_EQ(currentPath(), b);
    w.executeCommand(CmdCompactThumbnails);
    QApplication::processEvents();
    // Compacting moves row 1 up to y 132 (10 + 122).
    EXPECT_EQ(placeOf(list, 1), QPoint(10, 10 + 97 + 25));
    EXPECT_EQ(list->list().thumbnails().size(), 2u);
    // The entry left in row 1 is c's, stored by its local file name.
    EXPECT_EQ(list->list().items()[1].entry.path(), localFileName(c));
}

TEST_F(DocumentListWindowTest, SavedArchiveReopensThroughTheIntakeWithItsThumbnails) {
    MainWindow& w = makeWindow();
    DocumentListWidget* list = w.documentListWidget();
    ASSERT_EQ(w.openFile(example("haus-1100.akt"), true, true), 0);
    ASSERT_EQ(w.openFile(example("haus-2500.akt"), true, true), 0);
    // Kept to compare with the thumbnails read back from the archive.
    const std::vector<QImage> before = list->list().thumbnails();

    const QString archive = file(QStringLiteral("liste.ad"));
    // The runner replaces the save dialog, so CmdSave writes to this path.
    w.setSaveDialogRunner([&](const DialogSetup&) { return archive; });
    w.executeCommand(CmdSave);
    // messages_[0] is only read when the assertion fails, that is when a message exists.
    ASSERT_TRUE(messages_.empty()) << messages_[0].text.toStdString();
    ASSERT_TRUE(QFileInfo(archive).isFile());

    // A zip name packs the drawings instead of writing an archive.
    const QString zip = file(QStringLiteral("liste.zip"));
    w.setSaveDialogRunner([&](const DialogSetup&) { return zip; });
    w.executeCommand(CmdSave);
    EXPECT_TRUE(messages_.empty());
    QFile packed(zip);
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    // A zip file begins with the local file header signature "PK\x03\x04".
    EXPECT_TRUE(packed.read(4).startsWith("PK\x03\x04"));
    messages_.clear();

    w.executeCommand(CmdNew);
    EXPECT_EQ(list->count(), 0);
    ASSERT_EQ(w.openFile(example("haus-0510.akt"), true, true), 0);
    ASSERT_EQ(list->count(), 1);

    // Something that is not an archive leaves the list as it is.
    const QString broken = planora::testing::writeFile(file(QStringLiteral("kaputt.ad")), "x");
    // openFile returns 0 for a refused file; the refusal shows only as a message.
    EXPECT_EQ(w.openFile(broken, true, true), 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].text, QStringLiteral("Dateiformat zum Einlesen nicht geeignet!"));
    EXPECT_EQ(list->count(), 1);
    messages_.clear();

    EXPECT_EQ(w.openFile(archive, true, true), 0);
    EXPECT_TRUE(messages_.empty());
    // The archive's two entries replace the one listed, giving 2 entries rather than 3.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("haus-2500.akt"));
    ASSERT_EQ(list->list().thumbnails().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Compared as RGB32, so a thumbnail read back in another pixel format still matches the
        // same picture.
        EXPECT_EQ(list->list().thumbnails()[i].convertToFormat(QImage::Format_RGB32),
                  before[i].convertToFormat(QImage::Format_RGB32))
            << i;
    }
    // The archive itself, not its drawings, is the most recent file.
    EXPECT_EQ(w.recentFiles().entries().front().path, archive);
}

TEST_F(DocumentListWindowTest, MovedArchiveFindsDrawingsBesideItAndKeepsThumbnailsOfMissingOnes) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("alt")));
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("neu")));
    const QString original = copyExample("haus-1800.akt", file(QStringLiteral("alt/EG.akt")));
    const QString other = copyExample("haus-0700.akt", file(QStringLiteral("alt/OG.akt")));
    MainWindow& w = makeWindow();
    DocumentListWidget* list = w.documentListWidget();
    ASSERT_EQ(w.openFile(original, true, true), 0);
    ASSERT_EQ(w.openFile(other, true, true), 0);
    const QString archive = file(QStringLiteral("neu/mappe.ad"));
    w.setSaveDialogRunner([&](const DialogSetup&) { return archive; });
    w.executeCommand(CmdSave);
    ASSERT_TRUE(messages_.empty());

    // The drawings move next to the archive; the stored paths no longer exist.
    const QString moved = file(QStringLiteral("neu/EG.akt"));
    // EG.akt moves beside the archive and OG.akt is removed, so one entry can be found by name
    // next to the archive and one cannot be found at all.
    ASSERT_TRUE(QFile::rename(original, moved));
    ASSERT_TRUE(QFile::remove(other));
    ASSERT_EQ(w.openFile(archive, true, true), 0);
    // Kept to show at the end that the lookups leave the archive unchanged.
    const QByteArray archiveBytes = [&] {
        QFile f(archive);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    list->setCurrentRow(0);
    w.executeCommand(CmdListShow);
    EXPECT_TRUE(messages_.empty());
    // The stored path under alt is gone, so the file of the same name beside the archive is shown.
    EXPECT_EQ(currentPath(), moved);

    // "&Aktualisieren" of an entry whose drawing is nowhere: says so, and the thumbnail is not
    // replaced by a picture of the drawing that happens to be loaded.
    const QImage oldThumbnail = list->list().thumbnailOf(list->list().items()[1]);
    list->setCurrentRow(1);
    w.executeCommand(CmdListRefresh);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("nicht gefunden")));
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("OG.akt")));
    // The failed refresh keeps the entry's stored thumbnail.
    EXPECT_EQ(list->list().thumbnailOf(list->list().items()[1]), oldThumbnail);
    EXPECT_EQ(currentPath(), moved);

    QFile f(archive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), archiveBytes);  // the lookup writes nothing
}

TEST_F(DocumentListWindowTest, InformationShowsTheEntrysTextsAndRemarkLines) {
    akt::Drawing d;
    d.version = 2500;
    akt::addLine(d, 0, 0, 10, 5, akt::Attributes{1, 2, 1, 100});
    d.info[0] =
        "Schule S\xfc"
        "d";  // Windows-1252
    d.info[1] = "*";
    d.info[4] = "01.02.2010";
    d.info[10] =
        "*A\x06\x05"
        "B";
    d.info[11] =
        "C\x07"
        "D\x06"
        "E";
    d.info[12] = "F\x07G";
    d.info[13] = "nicht gezeigt";
    const QString path = file(QStringLiteral("info.akt"));
    ASSERT_TRUE(akt::writeDrawingFile(d, localFileName(path)));

    MainWindow& w = makeWindow();
    ASSERT_EQ(w.openFile(path, true, true), 0);
    QString project = QStringLiteral("(not shown)");
    QString building;
    QString date;
    QStringList lines;
    w.setInfoDialogRunner([&](DrawingInfoDialog& dialog) {
        // Read inside the runner, which takes the dialog's place, so the values are copied out
        // before it goes.
        project = dialog.fieldText(201);
        building = dialog.fieldText(202);
        date = dialog.fieldText(205);
        lines = dialog.remarkLines();
    });
    // The entry of the drawing just opened is the current one.
    w.executeCommand(CmdListInformation);
    EXPECT_EQ(project, QStringLiteral("Schule Süd"));
    EXPECT_EQ(building, QString());
    EXPECT_EQ(date, QStringLiteral("01.02.2010"));
    // Expected: the leading '*' of info[10] is not shown, \x05, \x06 and \x07 break fields 10 and
    // 11 into lines, the \x07 in field 12 stays inside its line, and info[13] does not appear.
    EXPECT_EQ(lines, (QStringList{"A", "B", "C", "D", "E", QStringLiteral("F\x07G")}));

    project = QStringLiteral("(not shown)");
    w.executeCommand(CmdNew);
    // With no current entry, no dialog runs and project keeps its marker.
    w.executeCommand(CmdListInformation);  // no current item: no dialog
    EXPECT_EQ(project, QStringLiteral("(not shown)"));
}

TEST_F(DocumentListWindowTest, FiveHundredEntriesArrangeAndScrollQuickly) {
    MainWindow& w = makeWindow();
    DocumentListWidget* list = w.documentListWidget();
    ASSERT_EQ(w.openFile(example("haus-0510.akt"), true, true), 0);
    DocumentList& data = list->list();
    for (int i = 1; i < 500; ++i) {
        // One path added 499 more times gives 500 entries, as duplicate paths are listed again.
        data.addDrawing(data.items()[0].entry.path(), w.viewerState().drawing,
                        w.viewerState().renderer);
    }
    // The timer covers rebuilding, arranging and repainting at the end of the list.
    QElapsedTimer timer;
    timer.start();
    list->rebuild();
    QApplication::processEvents();
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    list->viewport()->repaint();
    QApplication::processEvents();
    const qint64 ms = timer.elapsed();
    std::printf("500 entries: rebuild, arrange and scroll to the end in %lld ms\n",
                static_cast<long long>(ms));
    EXPECT_EQ(list->count(), 500);
    // Viewport y plus the scroll offset gives row 499's place in the content: 10 + 499 * 122 =
    // 60888.
    EXPECT_EQ(placeOf(list, 499).y() + list->verticalScrollBar()->value(), 10 + 499 * 122);
    // A generous limit of 1500 ms, so only a much slower layout fails.
    EXPECT_LT(ms, 1500);
}

namespace {

// One wheel notch over the list's visible area, as the window system delivers it: a turn the
// list does not take goes on to the widgets around it.
void turnWheelOver(DocumentListWidget* list, int delta) {
    // Middle of the viewport, 60 pixels down, inside the first row.
    const QPoint at(list->viewport()->width() / 2, 60);
    QWheelEvent event(QPointF(at), QPointF(list->viewport()->mapToGlobal(at)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked spontaneous so notify handles it as one from the window system, not one sent by the
    // program.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(list->viewport(), &event);
}

}  // namespace

TEST_F(DocumentListWindowTest, WheelOverTheListScrollsItAndNeverZoomsTheDrawing) {
    MainWindow& w = makeWindow();
    DocumentListWidget* list = w.documentListWidget();
    ASSERT_EQ(w.openFile(example("haus-0510.akt"), true, true), 0);
    // The view before any turn, to check that no turn zooms the drawing.
    const ViewTransform view = w.viewerState().view.currentView();

    // One entry: nothing to scroll, and still no zoom.
    turnWheelOver(list, 120);
    turnWheelOver(list, -120);
    EXPECT_EQ(w.viewerState().view.currentView(), view);

    DocumentList& data = list->list();
    // Eleven more entries make the list taller than its viewport, so it can scroll.
    for (int i = 1; i < 12; ++i) {
        data.addDrawing(data.items()[0].entry.path(), w.viewerState().drawing,
                        w.viewerState().renderer);
    }
    list->rebuild();
    QApplication::processEvents();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    // A negative delta scrolls down the list.
    turnWheelOver(list, -120);  // towards the user: down the list
    EXPECT_GT(bar->value(), 0);
    turnWheelOver(list, 120);
    // At the top the turn is not taken; the list stays at 0 and the view is unchanged.
    turnWheelOver(list, 120);  // at the top already
    EXPECT_EQ(bar->value(), 0);
    bar->setValue(bar->maximum());
    // At the end a further turn down leaves the value at the maximum.
    turnWheelOver(list, -120);  // at the end already
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(w.viewerState().view.currentView(), view);
}

TEST_F(DocumentListWindowTest, ShownDrawingIsSelectedInViewEnterShowsAndDeleteRemoves) {
    MainWindow& w = makeWindow();
    DocumentListWidget* list = w.documentListWidget();
    const QString first = copyExample("haus-0700.akt", file(QStringLiteral("erste.akt")));
    const QString other = example("haus-1800.akt");
    ASSERT_EQ(w.openFile(first, true, true), 0);
    // The same file opened eight times adds eight entries, 9 in all.
    for (int i = 1; i < 9; ++i) {
        ASSERT_EQ(w.openFile(other, true, true), 0);
        QApplication::processEvents();
        // The entry of the drawing just opened is selected and lies in the visible area.
        EXPECT_EQ(list->currentEntryIndex(), i);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->row(list->selectedItems()[0]), i);
        const QRect shown = list->visualItemRect(list->item(i));
        // The list scrolls so the entry of each drawing just opened is fully in view.
        EXPECT_TRUE(list->viewport()->rect().contains(shown)) << i;
    }
    // Nine entries no longer fit, so the first ones are scrolled out of view.
    ASSERT_GT(list->verticalScrollBar()->value(), 0) << "the first entries are out of view";

    // Enter on the selected entry shows it; Delete removes it and nothing else.
    list->setFocus();
    list->setCurrentRow(0);
    // Return shows the current entry without listing it again.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(currentPath(), first);
    EXPECT_EQ(list->count(), 9);
    // Delete removes only the selected row 0; the first copy of other moves to the top.
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(list->count(), 8);
    EXPECT_EQ(list->list().items()[0].entry.path(), localFileName(other));
    EXPECT_EQ(list->currentEntryIndex(), -1);
    // The deletion left nothing selected, so a second Delete removes nothing.
    QTest::keyClick(list, Qt::Key_Delete);  // nothing selected: nothing more goes
    EXPECT_EQ(list->count(), 8);
    EXPECT_TRUE(messages_.empty());
}
