// Printing a drawing to scale on sheets of paper: the sheets as one vector PDF (lines, arcs,
// circles and texts as such), the same PDF streamed into a job on a CUPS queue, the calibration
// cross, the queues with their paper sizes, and what is remembered per queue.
//
// The layout (scale, sheet grid, overlap, calibration) comes from print_layout.h; the geometry
// of every element from the figures, in the pen colours and layer states the view shows: like
// the window's own print, the callers pass the viewer's drawing and renderer (ViewerState's
// `drawing` and `renderer`: the model's layer switches, the renderer's pen table and palette).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "print_layout.h"

namespace planora {

class DrawingModel;
class Renderer;

// How the pens come out on paper.
enum class PrintColourMode { Colour, Grey, Black };

struct ScaledPrintOptions {
    // Paper (as it lies: landscape has the long side across), margins, overlap, scale, area,
    // offset, calibration and the sheets left out.
    PrintSettings layout;
    PrintColourMode colourMode = PrintColourMode::Colour;
    int copies = 1;
    bool cropMarks = true;   // short lines at the corners of the printable area
    bool glueMarks = true;   // the overlap strip's inner edges, where the next sheet is glued
    bool keyLine = true;     // "Blatt B2 von 3 × 2 — 1:50 — plan.akt — 13.12.2026" on every sheet
    bool titleStrip = false; // file name, scale, date and a 10 cm scale bar at the bottom
    QString fileName;        // shown in the key line and title strip (the name, not the path)
    QString date;            // "13.12.2026"; empty: today
    QString jobTitle;        // the print job's title; empty: "Planora-Druck <file name>"
};

// The height reserved at the bottom of every sheet for the title strip.
inline constexpr double kTitleStripMm = 14.0;

// The options with the title strip's height put into the layout (or taken out without it):
// what the preview and the writers must lay out with.
PrintSettings effectiveSettings(const ScaledPrintOptions& options);

// What "the whole drawing" is on paper: the box of its visible figures; none when nothing is
// visible.
std::optional<GeometryBox> drawingPrintArea(const DrawingModel& model);

// What one print or export produced.
struct ScaledPrintResult {
    bool ok = false;
    QString message;            // German: the error, or the success line for the user
    int pages = 0;              // sheets written (once; copies are the printer's)
    int effectiveDenominator = 0;  // printed at 1:effectiveDenominator
    int jobId = 0;              // CUPS job number when sent to a queue
};

// Called between sheets with (sheets done, sheets in all); returning false cancels.
using PrintProgress = std::function<bool(int done, int total)>;

// Writes the sheets as a vector PDF: one page of the paper's size per sheet that is not left
// out, in the sheet grid's order. Written to a temporary name beside `path` and renamed when
// complete; an existing file of another kind is never replaced.
ScaledPrintResult writeScaledPdf(const DrawingModel& model, const Renderer& renderer,
                                 const ScaledPrintOptions& options, const QString& path,
                                 const PrintProgress& progress = {});

// The same sheets sent to the CUPS queue `queue` (copies as the options say, no scaling by the
// printer's filters). The message names the queue, pages and scale on success, e.g.
// "3 Blätter im Maßstab 1:50 an „Büro“ gesendet (Auftrag 12)."
ScaledPrintResult printScaled(const DrawingModel& model, const Renderer& renderer,
                              const ScaledPrintOptions& options, const QString& queue,
                              const PrintProgress& progress = {});

// The calibration test page on the queue's paper: a cross of two 100 mm lines with ticks every
// 10 mm and the instructions, drawn with the queue's current calibration factors undone, i.e.
// at the nominal size the printer is asked for. Also writable to a PDF file (for tests).
ScaledPrintResult printCalibrationCross(const QString& queue, double paperWidthMm,
                                        double paperHeightMm);
ScaledPrintResult writeCalibrationCross(const QString& path, double paperWidthMm,
                                        double paperHeightMm);

// A print queue and the paper sizes it offers.
struct PaperSize {
    QString name;  // "A4", "Letter", or the queue's own name for it
    double widthMm = 0.0;   // portrait: width <= height
    double heightMm = 0.0;
};
struct PrintQueue {
    QString name;
    QString description;  // the queue's info text, else its name
    bool isDefault = false;
    std::vector<PaperSize> papers;  // the queue's sizes; A4–A0 and Letter when it names none
    QString defaultPaper;           // the queue's default medium, when it tells one
};

// Every queue the CUPS server knows, the default one first. Empty without a server.
std::vector<PrintQueue> printQueues();
// Whether a queue of this name exists.
bool printQueueExists(const QString& queue);

// The standard sizes A4–A0, A5 and Letter, and a paper by its name: those ("a3" and "A3" alike)
// and the names print queues use ("Tabloid", "B4", "iso_a3_297x420mm").
const std::vector<PaperSize>& standardPapers();
std::optional<PaperSize> standardPaper(const QString& name);

// The choices remembered for one queue (QSettings "Quellmark"/"Planora", group
// "ScaledPrint/<queue>"), so that the next print on it starts where the last one ended.
struct QueueMemory {
    QString paper = QStringLiteral("A4");
    bool landscape = false;
    QString scale = QStringLiteral("wie gezeichnet");  // as parsePrintScale reads it
    PrintColourMode colourMode = PrintColourMode::Colour;
    int copies = 1;
    double overlapMm = 10.0;
    bool cropMarks = true;
    bool glueMarks = true;
    bool keyLine = true;
    bool titleStrip = false;
    double calibrationX = 1.0;
    double calibrationY = 1.0;
};
QueueMemory loadQueueMemory(const QString& queue);
void saveQueueMemory(const QString& queue, const QueueMemory& memory);
// The queue used last (empty before the first print).
QString lastQueue();
void saveLastQueue(const QString& queue);

}  // namespace planora
