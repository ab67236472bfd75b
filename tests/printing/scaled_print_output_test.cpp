// The print output's own arithmetic and memory: each sheet's PDF transform against the layout
// the preview draws with, and what is remembered per print queue; a print stopped by Ctrl+C on
// the cups-pdf queue of tools/cups-test-server.sh (skipped without it).
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>

#include "drawing_model.h"
#include "print_stop.h"
#include "renderer.h"
#include "scaled_print.h"
#include "sheet_marks.h"

namespace planora {
namespace {

// The PDF page must put every drawing point where the layout (and so the preview) says it lies
// on the sheet, calibration and dragged offset included; otherwise print and preview disagree.
TEST(ScaledPrintOutput, SheetTransformMatchesTheLayoutOnEverySheet) {
    PrintSettings s;
    s.paperWidthMm = 297;
    s.paperHeightMm = 210;
    s.marginMm = 7;
    s.overlapMm = 12;
    s.titleStripMm = kTitleStripMm;
    s.scale = {PrintScale::Kind::Fixed, 50};
    s.drawingDenominator = 100;
    s.area = {-30, 5, 40, 60};
    s.offsetXMm = 23;
    s.offsetYMm = -11;
    s.calibrationX = 1.02;
    s.calibrationY = 0.985;
    s.leftOut = {"B1"};
    const PrintLayout layout = *layoutPrint(s).layout;
    const std::vector<PdfSheet> pages = pdfSheets(s, layout, {});
    ASSERT_EQ(pages.size(), layout.sheets.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Sheet& sheet = layout.sheets[i];
        const PdfSheet& page = pages[i];
        for (const auto& [x, y] : {std::pair{sheet.shows.xmin, sheet.shows.ymax},
                                   std::pair{sheet.shows.xmax, sheet.shows.ymin}, std::pair{3.0, 17.0}}) {
            const PaperPoint p = toPaper(s, layout, sheet, x, y);
            EXPECT_NEAR(x * page.scaleX + page.offsetX, p.xMm, 1e-9) << sheet.key;
            EXPECT_NEAR(y * page.scaleY + page.offsetY, s.paperHeightMm - p.yMm, 1e-9)
                << sheet.key;
        }
        // The clip is the region the sheet shows, and stays clear of the title strip.
        EXPECT_NEAR(page.clipMm.xmax - page.clipMm.xmin,
                    (sheet.shows.xmax - sheet.shows.xmin) * page.scaleX, 1e-9);
        EXPECT_NEAR(page.clipMm.ymax - page.clipMm.ymin,
                    (sheet.shows.ymax - sheet.shows.ymin) * page.scaleY, 1e-9);
        EXPECT_GE(page.clipMm.ymin, s.marginMm + s.titleStripMm * s.calibrationY - 1e-9);
    }
}

// Cancelling between sheets must not leave half a PDF behind nor destroy the one there before.
TEST(ScaledPrintOutput, CancelledExportKeepsThePreviousFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    DrawingModel model;
    model.store.createElementStore(4);
    model.store.addLine(0, 0, 60, 0, 1, 1, 1);
    model.store.addLine(0, 0, 0, 40, 1, 1, 1);
    ScaledPrintOptions options;
    options.layout.area = *drawingPrintArea(model);
    const Renderer renderer;
    const QString path = folder.filePath(QStringLiteral("plan.pdf"));
    ASSERT_TRUE(writeScaledPdf(model, renderer, options, path).ok);
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray previous = before.readAll();
    before.close();

    options.layout.scale = {PrintScale::Kind::Fixed, 50};  // more sheets than before
    int told = 0;
    const ScaledPrintResult r =
        writeScaledPdf(model, renderer, options, path, [&](int done, int total) {
            ++told;
            EXPECT_GT(total, 1);
            return done < 2;
        });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(told, 2);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), previous);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("plan.pdf")});
}

// Ctrl+C while the sheets streamed into the job ended the program and left the job, created and
// empty, pending at the server until the server expired it.
TEST(ScaledPrintOutput, CtrlCWhilePrintingLeavesNoJobAtTheServer) {
    const char* name = std::getenv("PLANORA_PRINT_QUEUE");
    const QString queue = QString::fromUtf8(name != nullptr ? name : "PlanoraPDF");
    if (!printQueueExists(queue)) {
        GTEST_SKIP() << "no print queue (tools/cups-test-server.sh start)";
    }
    DrawingModel model;
    model.store.createElementStore(4);
    model.store.addLine(0, 0, 60, 0, 1, 1, 1);
    model.store.addLine(0, 0, 0, 40, 1, 1, 1);
    ScaledPrintOptions options;
    options.layout.area = *drawingPrintArea(model);
    options.layout.scale = {PrintScale::Kind::Fixed, 50};
    const QByteArray title = "Planora-Stopp " + QByteArray::number(getpid()) + "-" +
                             QByteArray::number(static_cast<qlonglong>(time(nullptr)));
    options.jobTitle = QString::fromUtf8(title);
    const Renderer renderer;
    ScaledPrintResult r;
    {
        const PrintStopOnSignals stopOnSignals;
        r = printScaled(model, renderer, options, queue, [](int done, int total) {
            EXPECT_GT(total, 2);
            if (done == 1) {
                std::raise(SIGINT);  // delivered before raise returns, like Ctrl+C in a write
            }
            return true;
        });
    }
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Drucken abgebrochen; der Auftrag")))
        << r.message.toStdString();
    cups_job_t* jobs = nullptr;
    const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 1,
                               CUPS_WHICHJOBS_ALL);
    int ours = 0;
    for (int i = 0; i < n; ++i) {
        if (jobs[i].title != nullptr && title == jobs[i].title) {
            ++ours;
            EXPECT_TRUE(jobs[i].state == IPP_JSTATE_CANCELED || jobs[i].state == IPP_JSTATE_ABORTED)
                << "job " << jobs[i].id << " left in state " << jobs[i].state;
        }
    }
    cupsFreeJobs(n, jobs);
    EXPECT_EQ(ours, 1) << "the job was created and must be listed as cancelled";
}

class QueueMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        setenv("XDG_CONFIG_HOME", home_.path().toLocal8Bit().constData(), 1);
    }
    QTemporaryDir home_;
};

// One printer's calibration must never be used for another.
TEST_F(QueueMemoryTest, ChoicesStayWithTheirQueue) {
    QueueMemory office;
    office.paper = QStringLiteral("A3");
    office.landscape = true;
    office.colourMode = PrintColourMode::Grey;
    office.calibrationX = 1.02;
    office.calibrationY = 0.99;
    saveQueueMemory(QStringLiteral("Büro"), office);
    saveLastQueue(QStringLiteral("Büro"));

    const QueueMemory plotter = loadQueueMemory(QStringLiteral("Plotter"));
    EXPECT_EQ(plotter.paper, QStringLiteral("A4"));
    EXPECT_DOUBLE_EQ(plotter.calibrationX, 1.0);
    const QueueMemory back = loadQueueMemory(QStringLiteral("Büro"));
    EXPECT_EQ(back.paper, QStringLiteral("A3"));
    EXPECT_TRUE(back.landscape);
    EXPECT_EQ(back.colourMode, PrintColourMode::Grey);
    EXPECT_DOUBLE_EQ(back.calibrationX, 1.02);
    EXPECT_DOUBLE_EQ(back.calibrationY, 0.99);
    EXPECT_EQ(lastQueue(), QStringLiteral("Büro"));
}

// A settings file edited by hand or damaged must not scale every print.
TEST_F(QueueMemoryTest, DamagedStoredValuesFallBackToSafeOnes) {
    {
        QSettings raw(QStringLiteral("Quellmark"), QStringLiteral("Planora"));
        raw.setValue(QStringLiteral("ScaledPrint/Büro/calibrationX"), QStringLiteral("abc"));
        raw.setValue(QStringLiteral("ScaledPrint/Büro/calibrationY"), 0.0);
        raw.setValue(QStringLiteral("ScaledPrint/Büro/copies"), 5000);
        raw.setValue(QStringLiteral("ScaledPrint/Büro/overlapMm"), -4.0);
    }
    const QueueMemory m = loadQueueMemory(QStringLiteral("Büro"));
    EXPECT_DOUBLE_EQ(m.calibrationX, 1.0);
    EXPECT_DOUBLE_EQ(m.calibrationY, 1.0);
    EXPECT_EQ(m.copies, 999);
    EXPECT_DOUBLE_EQ(m.overlapMm, 10.0);
}

}  // namespace
}  // namespace planora
