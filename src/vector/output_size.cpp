#include "output_size.h"

#include <cstdio>
#include <filesystem>
#include <set>
#include <utility>

#include "figures.h"

namespace planora {

namespace {

constexpr std::uint64_t kMegabyte = 1024 * 1024;

// Bytes per figure part as the writers write them (a point with every digit of two doubles and
// the format's syntax around it). DXF spends about four times as much on group codes.
struct FigureCost {
    std::uint64_t point;
    std::uint64_t figure;
};

FigureCost costOf(ExportFormat format) {
    switch (format) {
        case ExportFormat::Dxf:
            return {90, 260};
        case ExportFormat::Svg:
            return {30, 110};
        case ExportFormat::Pdf:
            return {16, 24};  // compressed to about half
        case ExportFormat::Png:
            return {0, 0};
    }
    return {0, 0};
}

// Areas and long texts the drawing names many times: SVG refers to the first one written (and
// DXF inserts areas as blocks), so that each is paid for once and then as a reference.
struct Reuse {
    bool areas;
    bool texts;
};

Reuse reuseOf(ExportFormat format) {
    return {format == ExportFormat::Svg || format == ExportFormat::Dxf,
            format == ExportFormat::Svg};
}

class SizeCounter final : public FigureSink {
  public:
    SizeCounter(FigureCost cost, Reuse reuse) : cost_(cost), reuse_(reuse) {}
    std::uint64_t bytes = 0;

    void line(double, double, double, double) override { add(2); }
    void outline(const OutlineFigure& o) override {
        add(static_cast<std::uint64_t>(o.cornerCount()));
    }
    void circle(const CircleFigure&) override { add(2); }
    void arc(const ArcFigure&) override { add(3); }
    void text(const TextFigure& t) override {
        if (reuse_.texts && t.bytes.size() >= 48 && !texts_.insert(t.bytes.data()).second) {
            add(2);
            return;
        }
        add(1);
        bytes += t.bytes.size();
    }
    void area(const AreaFigure& a) override {
        if (reuse_.areas && !areas_.insert({a.points.x.data(), a.points.size()}).second) {
            add(0);
            return;
        }
        add(a.points.size());
    }

  private:
    void add(std::uint64_t points) { bytes += cost_.figure + points * cost_.point; }
    FigureCost cost_;
    Reuse reuse_;
    std::set<std::pair<const double*, std::size_t>> areas_;
    std::set<const char*> texts_;
};

}  // namespace

std::uint64_t outputLimit(std::uint64_t inputBytes) {
    return 64 * inputBytes + 64 * kMegabyte;
}

std::uint64_t estimatedOutputBytes(const DrawingModel& model, ExportFormat format) {
    SizeCounter counter(costOf(format), reuseOf(format));
    for (const Element& e : model.store.elements()) {
        emitFigures(model.store, e, counter);
    }
    return counter.bytes;
}

std::optional<std::string> outputSizeProblem(const DrawingModel& model,
                                             const ExportOptions& options) {
    if (options.format == ExportFormat::Png) {
        return std::nullopt;  // the image's size is given, whatever the drawing
    }
    std::uint64_t input = options.inputBytes.value_or(0);
    if (!options.inputBytes) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(model.currentDrawingPath, ec);
        input = ec ? 0 : static_cast<std::uint64_t>(size);
    }
    const std::uint64_t limit = outputLimit(input);
    const std::uint64_t estimate = estimatedOutputBytes(model, options.format);
    if (estimate <= limit) {
        return std::nullopt;
    }
    char text[320];
    std::snprintf(text, sizeof text,
                  "Die Ausgabe würde etwa %llu MB groß werden, mehr als erlaubt (höchstens "
                  "%llu MB: das 64-Fache der Zeichnung und 64 MB); sie wird nicht geschrieben.",
                  static_cast<unsigned long long>(estimate / kMegabyte),
                  static_cast<unsigned long long>(limit / kMegabyte));
    return std::string(text);
}

}  // namespace planora
