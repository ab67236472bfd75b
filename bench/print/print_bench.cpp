// Times printing the benchmark drawing to scale: 20 A4 sheets (5 x 4) of the middle of the
// 1,000,000-record drawing at 1:100. Prints, best of three each:
//   - the export of those sheets to a PDF file,
//   - the print of the same sheets to a CUPS queue (from the start until the scheduler has taken
//     the whole job), and its ratio to the export (the goal: no longer than the export),
//   - the machine's limit for the same work: one pass over the elements culled against the
//     sheets' region, every coordinate of every figure that reaches a sheet formatted as text
//     (without compression or PDF syntax), and the export's number of bytes written to a file;
//     with the ratios of export and print to it.
//
//   planora_print_bench [--queue NAME] [FILE]
//     the queue defaults to PlanoraPDF (tools/cups-test-server.sh start); without it the print
//     is left out. FILE defaults to planora-bench-1m.akt in the temp folder.
#include <cups/cups.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench_drawing.h"
#include "element_geometry.h"
#include "figures.h"
#include "open_drawing.h"
#include "renderer.h"
#include "scaled_print.h"

using namespace planora;

namespace {

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
        .count();
}

double bestOf(int runs, const std::function<bool()>& work) {
    double best = INFINITY;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!work()) {
            return NAN;
        }
        best = std::min(best, msSince(t0));
    }
    return best;
}

// Formats every coordinate it is given, as the PDF writer would, and counts the bytes.
class FormattingSink final : public FigureSink {
  public:
    std::size_t bytes = 0;
    void line(double x1, double y1, double x2, double y2) override {
        put(x1), put(y1), put(x2), put(y2);
    }
    void outline(const OutlineFigure& o) override {
        o.forEachCorner([&](double x, double y) { put(x), put(y); });
    }
    void circle(const CircleFigure& c) override { put(c.centreX), put(c.centreY), put(c.radius); }
    void arc(const ArcFigure& a) override {
        put(a.centreX), put(a.centreY), put(a.radius), put(a.startAngle), put(a.endAngle);
    }
    void text(const TextFigure& t) override {
        put(t.anchorX), put(t.anchorY), put(t.fontHeight);
        bytes += t.bytes.size();
    }
    void area(const AreaFigure& a) override {
        for (std::size_t k = 0; k < a.points.size(); ++k) {
            put(a.points.x[k]), put(a.points.y[k]);
        }
    }

  private:
    void put(double v) {
        const auto r = std::to_chars(buffer_, buffer_ + sizeof buffer_, v, std::chars_format::fixed);
        bytes += static_cast<std::size_t>(r.ptr - buffer_) + 1;
    }
    char buffer_[400];
};

bool overlaps(const GeometryBox& a, const GeometryBox& b) {
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// A4 portrait at 1:100: the window of 5 x 4 sheets around the middle of the drawing's elements
// (the whole drawing would need some hundred thousand sheets).
std::optional<ScaledPrintOptions> twentySheets(const DrawingModel& model, PrintLayout& laid) {
    ScaledPrintOptions o;
    const GeometryBox all = drawingPrintArea(model).value_or(GeometryBox{0, 0, 1, 1});
    PrintSettings& s = o.layout;
    s.drawingDenominator = 100;
    s.scale = {PrintScale::Kind::Fixed, 100};
    const double mmPerUnit = 10.0;
    const double w = (5 * (190.0 - s.overlapMm) + s.overlapMm) / mmPerUnit - 0.01;
    const double h = (4 * (277.0 - s.overlapMm) + s.overlapMm) / mmPerUnit - 0.01;
    // The middle of the elements (the median of a sample), where the drawing is dense.
    std::vector<double> xs, ys;
    const auto& elements = model.store.elements();
    for (std::size_t i = 0; i < elements.size(); i += 97) {
        if (const auto b = cullingBox(model.store, elements[i])) {
            xs.push_back((b->xmin + b->xmax) / 2);
            ys.push_back((b->ymin + b->ymax) / 2);
        }
    }
    std::nth_element(xs.begin(), xs.begin() + xs.size() / 2, xs.end());
    std::nth_element(ys.begin(), ys.begin() + ys.size() / 2, ys.end());
    const double cx = xs.empty() ? (all.xmin + all.xmax) / 2 : xs[xs.size() / 2];
    const double cy = ys.empty() ? (all.ymin + all.ymax) / 2 : ys[ys.size() / 2];
    s.area = {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
    o.fileName = QStringLiteral("planora-bench-1m.akt");
    const PrintLayoutResult r = layoutPrint(s);
    if (!r.layout) {
        return std::nullopt;
    }
    laid = *r.layout;
    return o;
}

// The whole drawing on the same 5 x 4 A4 sheets, at the scale that makes it fit them: every
// element printed, the heavy case for the writer and the queue.
std::optional<ScaledPrintOptions> wholeOnTwenty(const DrawingModel& model, PrintLayout& laid) {
    ScaledPrintOptions o;
    PrintSettings& s = o.layout;
    s.area = drawingPrintArea(model).value_or(GeometryBox{0, 0, 1, 1});
    s.drawingDenominator = 100;
    const double w = 5 * (190.0 - s.overlapMm) + s.overlapMm - 1.0;
    const double h = 4 * (277.0 - s.overlapMm) + s.overlapMm - 1.0;
    const double mmPerUnit =
        std::min(w / (s.area.xmax - s.area.xmin), h / (s.area.ymax - s.area.ymin));
    s.scale = {PrintScale::Kind::Fixed, static_cast<int>(std::ceil(1000.0 / mmPerUnit))};
    o.fileName = QStringLiteral("planora-bench-1m.akt");
    const PrintLayoutResult r = layoutPrint(s);
    if (!r.layout) {
        return std::nullopt;
    }
    laid = *r.layout;
    return o;
}

// The limit for the same sheets: one pass over the elements culled against the sheets' region,
// every figure reaching a sheet formatted, and `bytes` written to a file.
double limitMs(const DrawingModel& model, const PrintLayout& laid, std::uintmax_t bytes,
               std::size_t& figureBytes) {
    const std::string raw =
        (std::filesystem::temp_directory_path() / "planora-print-limit").string();
    const double ms = bestOf(3, [&] {
        GeometryBox any = laid.sheets.front().shows;
        for (const Sheet& sheet : laid.sheets) {
            uniteBoxes(any, sheet.shows);
        }
        std::vector<std::pair<std::uint32_t, GeometryBox>> near;
        const auto& elements = model.store.elements();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const auto box =
                elements[i].visible() ? cullingBox(model.store, elements[i]) : std::nullopt;
            if (box && overlaps(*box, any)) {
                near.emplace_back(static_cast<std::uint32_t>(i), *box);
            }
        }
        FormattingSink sink;
        for (const Sheet& sheet : laid.sheets) {
            for (const auto& [index, box] : near) {
                if (overlaps(box, sheet.shows)) {
                    emitFigures(model.store, elements[index], sink);
                }
            }
        }
        figureBytes = sink.bytes;
        std::ofstream out(raw, std::ios::binary);
        const std::string block(1 << 16, ' ');
        for (std::uintmax_t left = bytes; left > 0;) {
            const auto n = std::min<std::uintmax_t>(left, block.size());
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
        out.close();
        return static_cast<bool>(out);
    });
    std::error_code ec;
    std::filesystem::remove(raw, ec);
    return ms;
}

void measure(const char* label, const DrawingModel& model, const ScaledPrintOptions& options,
             const PrintLayout& laid, const std::string& queue) {
    std::printf("%s: A4 at 1:%d, grid %d x %d, %zu sheets\n", label, laid.effectiveDenominator,
                laid.columns, laid.rows, laid.sheets.size());
    const Renderer renderer;
    const QString pdf = QString::fromStdString(
        (std::filesystem::temp_directory_path() / "planora-print-bench.pdf").string());
    const double exportMs =
        bestOf(3, [&] { return writeScaledPdf(model, renderer, options, pdf).ok; });
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(pdf.toStdString(), ec);
    std::filesystem::remove(pdf.toStdString(), ec);
    std::printf("  export to PDF:    %8.0f ms  (%.2f MB)\n", exportMs, bytes / 1e6);
    double printMs = NAN;
    if (printQueueExists(QString::fromStdString(queue))) {
        printMs = bestOf(3, [&] {
            const ScaledPrintResult r =
                printScaled(model, renderer, options, QString::fromStdString(queue));
            // Taken back once the scheduler has it, so that the queue's filters do not load
            // the machine during the next runs.
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), r.jobId, 0);
            return r.ok;
        });
        std::printf("  print to %s: %8.0f ms  x%.2f of the export (goal: at most x1.00)\n",
                    queue.c_str(), printMs, printMs / exportMs);
    } else {
        std::printf("  print: no queue %s (tools/cups-test-server.sh start); left out\n",
                    queue.c_str());
    }
    std::size_t figureBytes = 0;
    const double limit = limitMs(model, laid, bytes, figureBytes);
    std::printf("  limit:            %8.0f ms  (%.2f MB of coordinates as text); export x%.2f, "
                "print x%.2f\n",
                limit, figureBytes / 1e6, exportMs / limit, printMs / limit);
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, queue = "PlanoraPDF";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--queue" && i + 1 < argc) {
            queue = argv[++i];
        } else {
            input = a;
        }
    }
    if (input.empty()) {
        input = bench::benchDrawingPath();
    }
    OpenResult opened = openDrawing(input);
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot load %s: %s\n", input.c_str(), opened.error.c_str());
        return 1;
    }
    const DrawingModel& model = *opened.model;
    std::printf("drawing: %zu elements\n", model.store.elementCount());
    PrintLayout laid;
    if (const auto options = twentySheets(model, laid)) {
        measure("middle at 1:100", model, *options, laid, queue);
    }
    if (const auto options = wholeOnTwenty(model, laid)) {
        measure("whole drawing", model, *options, laid, queue);
    }
    return 0;
}
