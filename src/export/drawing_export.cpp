/*
 * Exports a whole drawing through a fixed table of four formats, each row naming a writer that
 * streams into a QIODevice. exportDrawing checks the output size, opens an OutputFile, runs the
 * chosen writer and then commits or discards the file, turning the writers' plain messages into
 * ones that name the target. The name and path lookups, the format list text and the zoom-all view
 * and raster image come from the same table and helpers.
 */
#include "drawing_export.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <array>
#include <cctype>
#include <new>

#include "dxf_export.h"
#include "output_file.h"
#include "output_size.h"
#include "painter_surface.h"
#include "png_writer.h"
#include "text_encoding.h"
#include "vector_export.h"

namespace planora {

namespace {

std::string cannotWrite(const std::string& target) {
    return "Ausgabedatei kann nicht geschrieben werden: " + printableFileName(target);
}

// What every export asks the renderer for: the whole drawing in the renderer's own colours.
RenderRequest wholeDrawingRequest(const DrawingModel& model, const Renderer& renderer, int width,
                                  int height) {
    RenderRequest request;
    request.view = wholeDrawingView(model, width, height);
    request.blackOutput = renderer.blackOutput();
    return request;
}

void drawInto(QPainter& painter, const DrawingModel& model, Renderer& renderer, int width,
              int height) {
    // A Format_RGB32 image starts uninitialised, so the renderer's background is filled before the
    // figures are drawn over it.
    painter.fillRect(QRect(0, 0, width, height), colourFromColorref(renderer.backgroundColour()));
    PainterSurface surface(painter, width, height);
    renderer.render(surface, model.store, wholeDrawingRequest(model, renderer, width, height));
}

ExportResult writePngFile(QIODevice& out, const DrawingModel& model, Renderer& renderer,
                          const ExportOptions& options) {
    ExportResult result;
    const QImage image = renderWholeDrawing(model, renderer, options.width, options.height);
    // These two texts carry no file name; exportDrawing matches them word for word and replaces
    // them with versions naming the target, so changing either breaks that match.
    if (image.isNull()) {
        result.error = "Nicht genug Arbeitsspeicher für die Ausgabe.";
    } else if (!planora::writePng(out, image)) {
        result.error = "Ausgabedatei kann nicht geschrieben werden.";
    }
    return result;
}

ExportResult writeSvgFile(QIODevice& out, const DrawingModel& model, Renderer& renderer,
                          const ExportOptions& options) {
    return writeSvgDrawing(out, model, renderer, options);
}

ExportResult writePdfFile(QIODevice& out, const DrawingModel& model, Renderer& renderer,
                          const ExportOptions& options) {
    return writePdfDrawing(out, model, renderer, options);
}

ExportResult writeDxfFile(QIODevice& out, const DrawingModel& model, Renderer& renderer,
                          const ExportOptions& options) {
    return writeDxf(out, model, renderer, options);
}

// Row order is the order formats are offered and listed; only PNG is raster.
constexpr std::array<ExportFormatInfo, 4> kFormats{{
    {ExportFormat::Png, "png", ".png", "PNG-Bild (*.png)", true, &writePngFile},
    {ExportFormat::Svg, "svg", ".svg", "SVG-Grafik (*.svg)", false, &writeSvgFile},
    {ExportFormat::Pdf, "pdf", ".pdf", "PDF-Dokument (*.pdf)", false, &writePdfFile},
    {ExportFormat::Dxf, "dxf", ".dxf", "DXF-Zeichnung (*.dxf)", false, &writeDxfFile},
}};

std::string lowered(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::span<const ExportFormatInfo> exportFormats() {
    return kFormats;
}

const ExportFormatInfo& exportFormatInfo(ExportFormat format) {
    for (const ExportFormatInfo& f : kFormats) {
        if (f.format == format) {
            return f;
        }
    }
    // A format missing from the table falls back to the first row, PNG.
    return kFormats[0];
}

std::string exportFormatList(bool extensions) {
    std::string list;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (i > 0) {
            // With four rows, i = 1 and 2 add ", " and i = 3 adds " oder ", giving "png, svg, pdf
            // oder dxf".
            list += i + 1 == kFormats.size() ? " oder " : ", ";
        }
        list += extensions ? kFormats[i].extension : kFormats[i].name;
    }
    return list;
}

std::optional<ExportFormat> exportFormatByName(std::string_view name) {
    const std::string wanted = lowered(name);
    for (const ExportFormatInfo& f : kFormats) {
        if (f.name == wanted) {
            return f.format;
        }
    }
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatForPath(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // The last dot must follow the last '/': "out/v1.2/plan" has none, while "Plan.PNG" yields
    // "PNG", matched as png; "plan." yields an empty name that matches nothing.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::nullopt;
    }
    return exportFormatByName(std::string_view(path).substr(dot + 1));
}

ViewTransform wholeDrawingView(const DrawingModel& model, int width, int height) {
    View view;
    // An empty drawing has no frame and keeps the initial view.
    if (const std::optional<DrawingFrame> frame = wholeDrawingFrame(model.store)) {
        view.fitInside(width, height, frame->box);
    }
    return view.currentView();
}

QImage renderWholeDrawing(const DrawingModel& model, Renderer& renderer, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // When its pixels could not be allocated, the null image is returned unpainted, which
    // writePngFile reports as out of memory.
    if (image.isNull()) {
        return image;
    }
    QPainter painter(&image);
    drawInto(painter, model, renderer, width, height);
    painter.end();
    return image;
}

std::string outOfMemoryMessage(const std::string& target) {
    return "Nicht genug Arbeitsspeicher für die Ausgabe: " + printableFileName(target);
}

ExportResult exportDrawing(const DrawingModel& model, Renderer& renderer, const std::string& path,
                           const ExportOptions& options) {
    const ExportFormatInfo& format = exportFormatInfo(options.format);
    ExportResult result;
    // The size check runs before the output file is created, so a refused export touches nothing
    // on disk.
    if (const auto problem = outputSizeProblem(model, options)) {
        result.error = *problem + " (" + printableFileName(path) + ")";
        return result;
    }
    OutputFile file(path);
    if (!file.begin()) {
        result.error = cannotWrite(path);
        return result;
    }
    try {
        result = format.writer(file, model, renderer, options);
    } catch (const std::bad_alloc&) {
        result.error = outOfMemoryMessage(path);
        file.discard();
        return result;
    }
    if (!result.error.empty()) {
        file.discard();
        // A message of the writer's own (pages, sizes) is kept; a failed write names the file.
        if (result.error == "Ausgabedatei kann nicht geschrieben werden.") {
            result.error = cannotWrite(path);
        } else if (result.error == "Nicht genug Arbeitsspeicher für die Ausgabe.") {
            result.error = outOfMemoryMessage(path);
        }
        return result;
    }
    // Even with no writer error, the commit can fail on a write, the close or the rename, which is
    // reported as a write failure naming the path.
    if (!file.commit()) {
        result.error = cannotWrite(path);
    }
    return result;
}

}  // namespace planora
