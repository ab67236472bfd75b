// The print preview window on the offscreen platform, with printers and people replaced: the
// mouse on the preview reaches the sheet and the offset the print then uses, the picture sits
// where the sheets say, and the choices are remembered per printer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "preview_canvas.h"
#include "print_preview_dialog.h"
#include "renderer.h"

namespace planora {
namespace {

// 600 x 400 units at 1:100: a 6 m x 4 m plan on several A4 sheets. Pen 2 draws a line along
// y = 30 from x = 0 to 60.
struct Plan {
    DrawingModel model;
    Renderer renderer;
    Plan() {
        ElementStore& s = model.store;
        s.createElementStore(8);
        s.addLine(0, 0, 60, 40, 0, 1, 1);
        s.addLine(0, 30, 60, 30, 0, 2, 1);
        model.loaded = true;
    }
    PrintPreviewSource source() const {
        PrintPreviewSource src;
        src.model = &model;
        src.renderer = &renderer;
        src.drawingDenominator = 100;
        src.wholeDrawing = {0, 0, 60, 40};
        src.fileName = QStringLiteral("plan.akt");
        src.filePath = QStringLiteral("/nonexistent/plan.akt");
        return src;
    }
};

PrintQueue queue(const QString& name, bool isDefault) {
    PrintQueue q;
    q.name = name;
    q.description = name;
    q.isDefault = isDefault;
    q.papers = {{QStringLiteral("A4"), 210, 297}, {QStringLiteral("A3"), 297, 420}};
    q.defaultPaper = QStringLiteral("A4");
    return q;
}

// Services that print nothing and note what they were asked.
struct Recorder {
    std::vector<ScaledPrintOptions> printed;
    std::pair<double, double> measured{100.0, 100.0};
    PrintPreviewServices services() {
        PrintPreviewServices s;
        s.queues = [] { return std::vector{queue("Büro", false), queue("Plotter", true)}; };
        s.print = [this](const ScaledPrintOptions& o, const QString&, const PrintProgress&) {
            printed.push_back(o);
            return ScaledPrintResult{true, QStringLiteral("gesendet"), 1, 100, 1};
        };
        s.printCross = [](const QString&, double, double) {
            return ScaledPrintResult{true, QString(), 1, 0, 1};
        };
        s.askMeasured = [this](QWidget*, const QString&) {
            return std::optional<std::pair<double, double>>(measured);
        };
        s.tell = [](QWidget*, const QString& text, bool error) {
            ADD_FAILURE() << "unexpected message (error " << error << "): " << text.toStdString();
        };
        return s;
    }
};

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The canvas pixel of a drawing point, by the layout the dialog would print with.
QPoint pixelOf(PrintPreviewDialog& d, double x, double y) {
    const ScaledPrintOptions o = *d.currentOptions();
    const PrintLayout l = *layoutPrint(effectiveSettings(o)).layout;
    const PreviewFrame& f = d.canvas()->frame();
    return QPoint(qRound(f.toPixelX((x - o.layout.area.xmin) * l.millimetresPerUnit)),
                  qRound(f.toPixelY((o.layout.area.ymax - y) * l.millimetresPerUnit)));
}

void chooseScale(PrintPreviewDialog& d, const QString& text) {
    QComboBox* box = nullptr;  // the scale box is the one that takes typing
    for (QComboBox* c : d.findChildren<QComboBox*>()) {
        if (c->isEditable()) {
            box = c;
        }
    }
    ASSERT_TRUE(box);
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
}

TEST(PrintPreviewWindow, ClickLeavesOutThePageUnderThePointerAndASecondTakesItBack) {
    Plan plan;
    Recorder rec;
    PrintPreviewDialog d(plan.source(), rec.services());
    d.show();
    d.finishPicture();
    // The point (55, 38) is printed by the top right sheet only.
    const ScaledPrintOptions o = *d.currentOptions();
    const PrintLayout l = *layoutPrint(effectiveSettings(o)).layout;
    ASSERT_GT(l.columns, 1);
    const std::string topRight = sheetKey(l.columns - 1, 0);
    const QPoint at = pixelOf(d, 55, 38);
    mouse(d.canvas(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(d.canvas(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(d.currentOptions()->layout.leftOut, std::set<std::string>{topRight});
    EXPECT_TRUE(d.statusText().contains(QStringLiteral("ausgelassen")))
        << d.statusText().toStdString();
    d.print();
    ASSERT_EQ(rec.printed.size(), 1u);
    EXPECT_EQ(rec.printed[0].layout.leftOut, std::set<std::string>{topRight});
    // A second click takes it back.
    PrintPreviewDialog again(plan.source(), rec.services());
    again.show();
    const QPoint p = pixelOf(again, 55, 38);
    for (int i = 0; i < 2; ++i) {
        mouse(again.canvas(), QEvent::MouseButtonPress, p, Qt::LeftButton);
        mouse(again.canvas(), QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    EXPECT_TRUE(again.currentOptions()->layout.leftOut.empty());
}

bool blueNear(const QImage& shot, QPoint at) {
    for (int dy = -1; dy <= 1; ++dy) {
        const QRgb c = shot.pixel(at.x(), at.y() + dy);
        if (qBlue(c) > 150 && qRed(c) < 120 && qGreen(c) < 60) {  // pen 2 is blue, the grid not
            return true;
        }
    }
    return false;
}

TEST(PrintPreviewWindow, PictureShowsTheDrawingWhereTheSheetsPrintItOverlapsIncluded) {
    Plan plan;
    Recorder rec;
    PrintPreviewDialog d(plan.source(), rec.services());
    d.show();
    d.finishPicture();
    const QImage shot = d.canvas()->grab().toImage();
    // The line of pen 2 at y = 30 (not in the middle: a picture upside down would miss it), on
    // the first sheet and in the strip it shares with the next one.
    EXPECT_TRUE(blueNear(shot, pixelOf(d, 10, 30)));
    const PrintLayout l = *layoutPrint(effectiveSettings(*d.currentOptions())).layout;
    ASSERT_GT(l.columns, 1);
    const double strip = l.sheets[1].shows.xmin + 0.5;  // inside A1 and B1 alike
    ASSERT_LT(strip, l.sheets[0].shows.xmax);
    EXPECT_TRUE(blueNear(shot, pixelOf(d, strip, 30)));
    EXPECT_FALSE(blueNear(shot, pixelOf(d, 10, 10)));
}

TEST(PrintPreviewWindow, DragMovesTheDrawingOnThePaperKeepsTheScaleAndDrawsNothingAnew) {
    Plan plan;
    Recorder rec;
    PrintPreviewDialog d(plan.source(), rec.services());
    d.show();
    chooseScale(d, QStringLiteral("1:50"));
    d.finishPicture();
    const ScaledPrintOptions before = *d.currentOptions();
    ASSERT_EQ(before.layout.scale.kind, PrintScale::Kind::Fixed);
    const auto asked = d.canvas()->pictureAskedFor();
    ASSERT_TRUE(asked);
    const double pixelsPerMm = d.canvas()->frame().pixelsPerMm;
    const QPoint start = pixelOf(d, 30, 20);
    mouse(d.canvas(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step) {
        mouse(d.canvas(), QEvent::MouseMove, start + QPoint(10 * step, 5 * step), Qt::LeftButton);
        // While the pointer moves, the picture asked for stays the one there is.
        EXPECT_TRUE(*d.canvas()->pictureAskedFor() == *asked) << step;
    }
    mouse(d.canvas(), QEvent::MouseButtonRelease, start + QPoint(80, 40), Qt::NoButton);
    const ScaledPrintOptions after = *d.currentOptions();
    EXPECT_EQ(after.layout.scale.kind, PrintScale::Kind::Fixed);
    EXPECT_EQ(after.layout.scale.denominator, 50);
    EXPECT_NEAR(after.layout.offsetXMm - before.layout.offsetXMm, 80 / pixelsPerMm, 1e-9);
    EXPECT_NEAR(after.layout.offsetYMm - before.layout.offsetYMm, 40 / pixelsPerMm, 1e-9);
    const PrintLayout l = *layoutPrint(effectiveSettings(after)).layout;
    EXPECT_EQ(l.effectiveDenominator, 50);
}

QComboBox* scaleBox(PrintPreviewDialog& d) {
    for (QComboBox* c : d.findChildren<QComboBox*>()) {
        if (c->isEditable()) {
            return c;
        }
    }
    return nullptr;
}

TEST(PrintPreviewWindow, TypedScaleIsPrintedAndABadOneBlocksPrintingWithItsReason) {
    Plan plan;
    Recorder rec;
    PrintPreviewDialog d(plan.source(), rec.services());
    d.show();
    QComboBox* box = scaleBox(d);
    ASSERT_TRUE(box);
    QApplication::setActiveWindow(&d);
    box->setFocus();  // typing as a person does, with what the box completes
    // "1:2" is no item of the box but the start of "1:20": it must stay what was typed.
    for (const auto& [typed, denominator] : {std::pair{"1:75", 75}, {"1:2", 2}}) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(typed));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(d.currentOptions());
        EXPECT_EQ(d.currentOptions()->layout.scale.denominator, denominator);
    }
    EXPECT_TRUE(d.statusText().contains(QStringLiteral("Blätter"))) << d.statusText().toStdString();
    EXPECT_TRUE(rec.printed.empty());  // Enter in the scale box does not print
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), QStringLiteral("1:abc"));
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(d.currentOptions());
    EXPECT_TRUE(d.statusText().contains(QStringLiteral("kein Maßstab")))
        << d.statusText().toStdString();
    d.print();
    EXPECT_TRUE(rec.printed.empty());
}

TEST(PrintPreviewWindow, WindowDraggedInThePreviewBecomesThePrintedArea) {
    Plan plan;
    Recorder rec;
    PrintPreviewDialog d(plan.source(), rec.services());
    d.show();
    QComboBox* area = nullptr;
    for (QComboBox* c : d.findChildren<QComboBox*>()) {
        if (c->findText(QStringLiteral("Ganze Zeichnung")) >= 0) {
            area = c;
        }
    }
    ASSERT_TRUE(area);
    area->setCurrentIndex(2);
    emit area->activated(2);
    const QPoint from = pixelOf(d, 10, 35), to = pixelOf(d, 30, 15);
    mouse(d.canvas(), QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(d.canvas(), QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(d.canvas(), QEvent::MouseMove, to, Qt::LeftButton);
    mouse(d.canvas(), QEvent::MouseButtonRelease, to, Qt::NoButton);
    const GeometryBox chosen = d.currentOptions()->layout.area;
    EXPECT_NEAR(chosen.xmin, 10, 0.2);
    EXPECT_NEAR(chosen.xmax, 30, 0.2);
    EXPECT_NEAR(chosen.ymin, 15, 0.2);
    EXPECT_NEAR(chosen.ymax, 35, 0.2);
    // The next drag moves the drawing again instead of choosing another window.
    const QPoint start = pixelOf(d, 20, 25);
    mouse(d.canvas(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    mouse(d.canvas(), QEvent::MouseMove, start + QPoint(40, 0), Qt::LeftButton);
    mouse(d.canvas(), QEvent::MouseButtonRelease, start + QPoint(40, 0), Qt::NoButton);
    EXPECT_EQ(d.currentOptions()->layout.area.xmin, chosen.xmin);
    EXPECT_GT(d.currentOptions()->layout.offsetXMm, 0.0);
}

TEST(PrintPreviewWindow, ChoicesAndCalibrationAreRememberedPerPrinter) {
    QSettings(QStringLiteral("Quellmark"), QStringLiteral("Planora")).clear();
    Plan plan;
    Recorder rec;
    {
        PrintPreviewDialog d(plan.source(), rec.services());
        EXPECT_EQ(d.currentQueue(), QStringLiteral("Plotter"));  // the default queue first
        rec.measured = {102.0, 98.0};
        d.calibrate();
        chooseScale(d, QStringLiteral("1:200"));
        auto* printer = d.findChildren<QComboBox*>().front();
        printer->setCurrentIndex(printer->findData(QStringLiteral("Büro")));
        chooseScale(d, QStringLiteral("auf Seite einpassen"));
        d.reject();
    }
    PrintPreviewDialog d(plan.source(), rec.services());
    EXPECT_EQ(d.currentQueue(), QStringLiteral("Büro"));  // the one used last
    EXPECT_EQ(d.currentOptions()->layout.scale.kind, PrintScale::Kind::FitToPage);
    EXPECT_DOUBLE_EQ(d.currentOptions()->layout.calibrationX, 1.0);
    auto* printer = d.findChildren<QComboBox*>().front();
    printer->setCurrentIndex(printer->findData(QStringLiteral("Plotter")));
    const ScaledPrintOptions o = *d.currentOptions();
    EXPECT_EQ(o.layout.scale.denominator, 200);
    EXPECT_NEAR(o.layout.calibrationX, 100.0 / 102.0, 1e-9);
    EXPECT_NEAR(o.layout.calibrationY, 100.0 / 98.0, 1e-9);
}

TEST(PrintPreviewWindow, PdfHoldsThePagesThePreviewCounts) {
    Plan plan;
    Recorder rec;
    QTemporaryDir dir;
    PrintPreviewServices s = rec.services();
    const QString path = dir.filePath(QStringLiteral("plan.pdf"));
    s.askPdfPath = [&](QWidget*, const QString&) { return path; };
    s.writePdf = [&](const ScaledPrintOptions& o, const QString& p, const PrintProgress& progress) {
        return writeScaledPdf(plan.model, plan.renderer, o, p, progress);
    };
    s.tell = [](QWidget*, const QString&, bool error) { EXPECT_FALSE(error); };
    PrintPreviewDialog d(plan.source(), s);
    d.show();
    chooseScale(d, QStringLiteral("1:50"));
    const QPoint at = pixelOf(d, 1, 39);  // the top left sheet
    mouse(d.canvas(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(d.canvas(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    const ScaledPrintOptions o = *d.currentOptions();
    const PrintLayout l = *layoutPrint(effectiveSettings(o)).layout;
    ASSERT_EQ(static_cast<int>(l.sheets.size()), l.columns * l.rows - 1);
    d.saveAsPdf();
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_EQ(bytes.count("/Type /Page "), static_cast<qsizetype>(l.sheets.size()))
        << "the PDF's pages must be the sheets the preview shows as printed";
}

// The number fields followed the program's C locale: "10.0 mm" in a German window, and a typed
// "12,5" was not taken. A '.' typed by habit must stay the decimal point, not a German thousands
// separator ("7.5" taken as 75).
TEST(PrintPreviewWindow, NumberFieldsShowGermanCommasAndTakeCommaOrPoint) {
    Plan plan;
    Recorder rec;
    PrintPreviewDialog d(plan.source(), rec.services());
    auto* overlap = d.findChild<QDoubleSpinBox*>();
    ASSERT_TRUE(overlap);
    overlap->setValue(10.0);
    EXPECT_EQ(overlap->text(), QStringLiteral("10,0 mm"));
    auto* edit = overlap->findChild<QLineEdit*>();
    for (auto [typed, value] : {std::pair{"12,5", 12.5}, std::pair{"7.5", 7.5}}) {
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(d.currentOptions()->layout.overlapMm, value) << typed;
    }
}

}  // namespace
}  // namespace planora

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir configHome;  // remembered choices go here, never into the user's settings
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
