// Snapping while the mouse moves and the angle between two lines, through the main window on the
// offscreen platform: mouse events on the graphics window, the commands of "&Werkzeuge", the
// measuring mode of "&Messen" and the settings. The geometry itself is tested in tests/measure.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

#include "akt_writer.h"
#include "drawing_overlay.h"
#include "graphics_window.h"
#include "main_window.h"
#include "settings_store.h"
#include "status_texts.h"

using namespace planora;

namespace {

constexpr double kPi = 3.141592653589793;

class SnapWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        akt::Drawing d;
        akt::addLayer(d, 1, "Wände");
        const akt::Attributes wall{1, 1, 1, 100};
        akt::addLine(d, 0, 0, 100, 0, wall);
        akt::addLine(d, 100, 0, 100, 60, wall);
        akt::addLine(d, 30, -20, 30, 60, wall);  // crosses the first at (30, 0)
        akt::addLine(d, 0, 0, 50, 50 * std::tan(30 * kPi / 180), wall);  // 30 degrees up
        akt::addLine(d, 0, 40, 20, 40, wall);                            // parallel to the first
        path_ = dir_.filePath(QStringLiteral("linien.akt"));
        ASSERT_TRUE(akt::writeDrawingFile(d, QFile::encodeName(path_).toStdString()));
        settings_ = std::make_unique<SettingsStore>(dir_.filePath(QStringLiteral("Planora.conf")));
    }

    MainWindow& openWindow() {
        window_.reset();
        window_ = std::make_unique<MainWindow>(*settings_);
        window_->setMessageHandler([](const MessageRequest&) {});
        window_->resize(1000, 700);
        window_->show();
        QApplication::processEvents();
        EXPECT_EQ(window_->openFile(path_, true, true), 0);
        QApplication::processEvents();
        return *window_;
    }

    // The pixel of a drawing point, moved by (dx, dy) pixels.
    QPointF pixel(double x, double y, double dx = 0, double dy = 0) const {
        const ViewTransform& v = window_->viewerState().view.displayedView();
        return overlayPoint(v, {x, y}) + QPointF(dx, dy);
    }

    void mouse(QEvent::Type type, QPointF at) {
        GraphicsWindow* g = window_->graphicsWindow();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, g->mapToGlobal(at), button,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(g, &e);
    }

    static void expectSnap(const std::optional<SnapResult>& s, double x, double y, SnapKind kind) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s->kind, kind);
        EXPECT_NEAR(s->at.x, x, 1e-9);
        EXPECT_NEAR(s->at.y, y, 1e-9);
    }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(SnapWindowTest, SnapPointsSwitchedOnMissTheToolsClicksOrTheMeasuredDistance) {
    MainWindow& w = openWindow();
    GraphicsWindow* g = w.graphicsWindow();
    w.executeCommand(CmdToolSnapMidPoint);
    w.executeCommand(CmdToolSnapIntersection);
    EXPECT_TRUE(w.commandAction(CmdToolSnapMidPoint)->isChecked());
    EXPECT_FALSE(w.commandAction(CmdToolSnapNearest)->isChecked());

    // A tool that takes points: the marker shows the kind, the click takes the exact point.
    w.executeCommand(CmdMeasureLength);
    mouse(QEvent::MouseMove, pixel(50, 0, 3, 2));
    expectSnap(g->shownSnap(), 50, 0, SnapKind::MidPoint);
    mouse(QEvent::MouseButtonPress, pixel(50, 0, 3, 2));
    ASSERT_EQ(w.measureTool().pendingPoints().size(), 1u);
    EXPECT_NEAR(w.measureTool().pendingPoints()[0].x, 50, 1e-9);
    EXPECT_NEAR(w.measureTool().pendingPoints()[0].y, 0, 1e-9);
    mouse(QEvent::MouseMove, pixel(30, 0, -2, 3));
    expectSnap(g->shownSnap(), 30, 0, SnapKind::Intersection);
    // Along the line away from its points nothing is offered until "nächster Punkt" is on.
    mouse(QEvent::MouseMove, pixel(75, 0, 0, -3));
    EXPECT_FALSE(g->shownSnap());
    w.executeCommand(CmdToolSnapNearest);
    mouse(QEvent::MouseMove, pixel(75, 0, 0, -3));
    ASSERT_TRUE(g->shownSnap());
    EXPECT_EQ(g->shownSnap()->kind, SnapKind::Nearest);
    EXPECT_EQ(g->shownSnap()->at.y, 0.0);

    // The measuring mode measures to the midpoint, far from every end point.
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_FALSE(g->shownSnap());
    w.executeCommand(CmdSnapEndPoint);
    MeasureSession& session = g->measureSession();
    mouse(QEvent::MouseMove, pixel(50, 0, 3, 2));
    ASSERT_TRUE(session.otherHit());
    expectSnap(g->shownSnap(), 50, 0, SnapKind::MidPoint);
    EXPECT_TRUE(w.statusText(StatusMessagePart).startsWith(QStringLiteral("Abstände: ")));
    mouse(QEvent::MouseButtonPress, pixel(50, 0, 3, 2));
    EXPECT_NEAR(session.anchor().point.x, 50, 1e-9);
    EXPECT_NEAR(session.anchor().point.y, 0, 1e-9);
    // Near a line's end the mode's own end point beats the nearest point of the line.
    mouse(QEvent::MouseMove, pixel(30, -20, -2, -3));
    EXPECT_FALSE(session.otherHit());
    ASSERT_NE(session.currentHit(), nullptr);
    EXPECT_EQ(session.currentHit()->point.y, -20.0);

    // The choice is remembered for the next start.
    MainWindow& again = openWindow();
    EXPECT_TRUE(again.commandAction(CmdToolSnapMidPoint)->isChecked());
    EXPECT_TRUE(again.commandAction(CmdToolSnapNearest)->isChecked());
    EXPECT_FALSE(again.commandAction(CmdToolSnapEndPoint)->isChecked());
}

TEST_F(SnapWindowTest, AngleBetweenClickedLinesNotMeasuredOrParallelLinesTaken) {
    MainWindow& w = openWindow();
    w.executeCommand(CmdDecimals1);
    w.executeCommand(CmdMeasureAngleOfLines);
    mouse(QEvent::MouseButtonPress, pixel(70, 0, 0, 2));
    EXPECT_EQ(w.statusText(StatusMessagePart), QStringLiteral("Zweite Linie klicken."));
    mouse(QEvent::MouseButtonPress, pixel(10, 40, 0, 2));
    EXPECT_TRUE(w.statusText(StatusMessagePart).contains(QStringLiteral("parallel")));
    mouse(QEvent::MouseButtonPress, pixel(40, 40 * std::tan(30 * kPi / 180), 0, 1));
    const QString text = QStringLiteral("Winkel: 30,0°, Nebenwinkel: 150,0°");
    EXPECT_EQ(w.statusText(StatusMessagePart), text);
    w.executeCommand(CmdMeasureCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), text + QLatin1Char('\n'));
}

}  // namespace
