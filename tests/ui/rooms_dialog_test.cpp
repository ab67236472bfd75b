// The room table: filled from a thread of its own, sortable, clickable, saved as CSV.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

#include "rooms_dialog.h"

namespace planora {
namespace {

// A line at x = 4 divides the drawing, with Bad's text on its left at x = 1 and Wohnen's on its
// right at x = 6; the test expects 40 and 60 square units for them.
DrawingModel twoRooms() {
    DrawingModel m;
    m.store.createElementStore(16);
    m.store.addRectangle(5, 5, 10, 10, 0, 0, 1, 0);
    m.store.addLine(4, 0, 4, 10, 0, 1, 0);
    m.store.addText(1, 5, "Bad", 0, 0.3, 1, 2, 1, 0);
    m.store.addText(6, 5, "Wohnen", 0, 0.3, 1, 2, 1, 0);
    return m;
}

// Pumps events in 20 ms slices while no rows have come and the status still ends with an ellipsis,
// for at most 20 s; only the status decides the result, so a timeout gives false.
bool waitFinished(RoomsDialog& dialog) {
    QElapsedTimer timer;
    timer.start();
    while (dialog.rows().empty() && dialog.statusLabel()->text().endsWith(QStringLiteral("…")) &&
           timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return !dialog.statusLabel()->text().endsWith(QStringLiteral("…"));
}

TEST(RoomsDialog, RowsSortByAreaAndAClickNamesTheRoomsBox) {
    const DrawingModel m = twoRooms();
    RoomsDialog dialog;
    dialog.start(m, 50);  // at 1:50 a unit is half a metre
    ASSERT_TRUE(waitFinished(dialog));
    QTableWidget* t = dialog.table();
    ASSERT_EQ(t->rowCount(), 2);
    t->sortItems(1, Qt::DescendingOrder);
    EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("Wohnen"));
    EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("15,00"));  // 60 units² at 1:50
    EXPECT_EQ(t->item(1, 1)->text(), QStringLiteral("10,00"));
    QSignalSpy chosen(&dialog, &RoomsDialog::roomChosen);
    // After the sort row 1 is Bad, whose box must end at the dividing line x = 4.
    emit t->cellClicked(1, 0);
    ASSERT_EQ(chosen.count(), 1);
    const auto box = chosen.last().at(0).value<GeometryBox>();
    EXPECT_DOUBLE_EQ(box.xmax, 4.0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("raeume.csv"));
    // An empty string means success; the file lists Bad first even though the table was sorted
    // with Wohnen on top.
    EXPECT_TRUE(dialog.saveCsv(path).isEmpty());
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_TRUE(csv.readAll().startsWith("Raum;Fläche (m²);Umfang (m);Folie;Texte\nBad;10,00;"));
    EXPECT_FALSE(dialog.saveCsv(dir.filePath(QStringLiteral("fehlt/raeume.csv"))).isEmpty());
}

// A million half-unit lines on a 1000 by 1000 grid, none touching, must end with no rows and a
// hint instead of a long search.
TEST(RoomsDialog, AMillionUnconnectedLinesGiveAHintNotAHang) {
    DrawingModel m;
    m.store.createElementStore(1000001);
    for (int i = 0; i < 1000000; ++i) {
        m.store.addLine(i % 1000, i / 1000, i % 1000 + 0.5, i / 1000, 0, 1, 0);
    }
    m.store.addText(0.2, 0.2, "R", 0, 0.1, 1, 0, 1, 0);
    RoomsDialog dialog;
    dialog.start(m, 100);
    ASSERT_TRUE(waitFinished(dialog));
    EXPECT_EQ(dialog.table()->rowCount(), 0);
    EXPECT_TRUE(dialog.statusLabel()->text().contains(QStringLiteral("zu viele Linien")));
}

}  // namespace
}  // namespace planora
