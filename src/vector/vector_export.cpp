#include "vector_export.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "buffered_output.h"
#include "drawing_surface.h"
#include "export_plan.h"
#include "figures.h"
#include "text_encoding.h"
#include "xml_text.h"

namespace planora {

std::vector<double> dashPattern(DashStyle style) {
    switch (style) {
        case DashStyle::Solid:
            return {};
        case DashStyle::Dash:
            return {6, 3};
        case DashStyle::Dot:
            return {0.5, 2.5};
        case DashStyle::DashDot:
            return {6, 2, 0.5, 2};
        case DashStyle::DashDotDot:
            return {6, 2, 0.5, 2, 0.5, 2};
    }
    return {};
}

std::uint32_t paperColour(const ExportOptions& options) {
    return options.background.value_or(0x00FFFFFFu);
}

namespace {

// A text or point list the drawing names from many records (the same bytes in the store): its
// first figure is written with an id and every later one refers to it, so that an output does
// not grow with the number of names.
struct Reuse {
    std::string id;
    TextFigure first;  // texts: where the written one stands
};

// Texts shorter than this cost less written again than referred to.
constexpr std::size_t kShortestReusedText = 48;

// One element's figure as SVG, y negated.
class SvgFigureWriter final : public FigureSink {
  public:
    explicit SvgFigureWriter(BufferedOutput& out) : out_(out) {}

    void setPen(std::uint32_t colour, DashStyle dash, std::uint32_t areaFill) {
        colour_ = colour;
        dash_ = dash;
        fill_ = areaFill;
    }

    void line(double x1, double y1, double x2, double y2) override {
        out_ << "<path d=\"M";
        point(x1, y1);
        out_ << " L";
        point(x2, y2);
        out_ << '"';
        stroke();
    }
    void outline(const OutlineFigure& o) override {
        out_ << "<path d=\"M";
        bool first = true;
        o.forEachCorner([&](double x, double y) {
            out_ << (first ? "" : " L");
            first = false;
            point(x, y);
        });
        out_ << " Z\"";
        stroke();
    }
    void circle(const CircleFigure& c) override {
        out_ << "<circle cx=\"";
        out_.number(c.centreX, false) << "\" cy=\"";
        out_.number(-c.centreY, false) << "\" r=\"";
        out_.number(std::abs(c.radius), false) << '"';
        stroke();
    }
    void arc(const ArcFigure& a) override;
    void text(const TextFigure& t) override;
    void area(const AreaFigure& a) override {
        const PolygonPoints& p = a.points;
        auto [known, fresh] = areas_.try_emplace({p.x.data(), p.size(), fill_});
        if (!fresh) {
            out_ << "<use xlink:href=\"#" << known->second << "\"/>\n";
            return;
        }
        known->second = "a" + std::to_string(areas_.size());
        out_ << "<path id=\"" << known->second << "\" fill=\"" << svgColour(fill_)
             << "\" fill-rule=\"evenodd\" stroke=\"none\" d=\"M";
        for (std::size_t k = 0; k < p.size(); ++k) {
            out_ << (k > 0 ? " L" : "");
            point(p.x[k], p.y[k]);
        }
        out_ << " Z\"/>\n";
    }

  private:
    void point(double x, double y) {
        out_.number(x, false) << ' ';
        out_.number(y == 0.0 ? 0.0 : -y, false);
    }
    void stroke() {
        out_ << " stroke=\"" << svgColour(colour_) << '"';
        const auto dashes = dashPattern(dash_);
        if (!dashes.empty()) {
            out_ << " stroke-dasharray=\"";
            for (std::size_t k = 0; k < dashes.size(); ++k) {
                out_ << (k > 0 ? " " : "");
                out_.number(dashes[k] * 0.01, false);
            }
            out_ << '"';
        }
        out_ << "/>\n";
    }

    bool textReused(const TextFigure& t);

    BufferedOutput& out_;
    std::uint32_t colour_ = 0;
    DashStyle dash_ = DashStyle::Solid;
    std::uint32_t fill_ = FigureColours::area();
    std::map<std::tuple<const double*, std::size_t, std::uint32_t>, std::string> areas_;
    std::map<std::tuple<const char*, std::size_t, std::uint32_t>, Reuse> texts_;
};

// Writes a <use> of the same text written before (same bytes, same colour), turned, scaled and
// moved from where that one stands; false when this text is to be written itself.
bool SvgFigureWriter::textReused(const TextFigure& t) {
    if (t.bytes.size() < kShortestReusedText || t.fontHeight == 0.0) {
        return false;
    }
    auto [known, fresh] = texts_.try_emplace({t.bytes.data(), t.bytes.size(), colour_});
    if (fresh) {
        known->second = {"t" + std::to_string(texts_.size()), t};
        return false;
    }
    const TextFigure& f = known->second.first;
    const GeometryPoint p1 = textBasePoint(f), p2 = textBasePoint(t);
    const double k = std::abs(t.fontHeight) / std::abs(f.fontHeight);
    const double turn = figureRadians(f.angle - t.angle);  // with y turned down
    const double a = k * std::cos(turn), b = k * std::sin(turn);
    // x' = a x - b y + e, y' = b x + a y + f, taking (p1.x, -p1.y) to (p2.x, -p2.y).
    const double e = p2.x - (a * p1.x + b * p1.y), fy = -p2.y - (b * p1.x - a * p1.y);
    out_ << "<use xlink:href=\"#" << known->second.id << "\" transform=\"matrix(";
    const double m[6] = {a, b, -b, a, e, fy};
    for (int i = 0; i < 6; ++i) {
        out_.number(m[i], false) << (i < 5 ? " " : "");
    }
    out_ << ")\"/>\n";
    return true;
}

void SvgFigureWriter::arc(const ArcFigure& a) {
    const double span = arcSpan(a.startAngle, a.endAngle);
    if (span == 0.0) {
        return;  // both ends at one point: nothing to draw
    }
    const double r = std::abs(a.radius);
    // Counter-clockwise in the drawing is clockwise with y turned down: sweep flag 0. A whole
    // turn goes in two halves, as one SVG arc cannot end where it starts.
    const GeometryPoint start = arcStartPoint(a);
    out_ << "<path d=\"M";
    point(start.x, start.y);
    auto piece = [&](double sweep, const GeometryPoint& end) {
        out_ << " A";
        out_.number(r, false) << ' ';
        out_.number(r, false) << (sweep > 180.0 ? " 0 1 0 " : " 0 0 0 ");
        point(end.x, end.y);
    };
    if (span >= 360.0) {
        piece(180.0, arcPointAt(a, a.startAngle + 180.0));
        piece(180.0, start);
    } else {
        piece(span, arcEndPoint(a));
    }
    out_ << '"';
    stroke();
}

void SvgFigureWriter::text(const TextFigure& t) {
    if (textReused(t)) {
        return;
    }
    const GeometryPoint base = textBasePoint(t);
    out_ << "<text";
    const auto known = texts_.find({t.bytes.data(), t.bytes.size(), colour_});
    if (known != texts_.end()) {
        out_ << " id=\"" << known->second.id << '"';
    }
    out_ << " x=\"";
    out_.number(base.x, false) << "\" y=\"";
    out_.number(-base.y, false) << "\" font-size=\"";
    out_.number(std::abs(t.fontHeight), false) << "\" fill=\"" << svgColour(colour_) << '"';
    if (t.angle != 0.0) {
        out_ << " transform=\"rotate(";
        out_.number(-t.angle, false) << ' ';
        out_.number(base.x, false) << ' ';
        out_.number(-base.y, false) << ")\"";
    }
    out_ << '>' << xmlEscaped(toUtf8FromCp1252(t.bytes)) << "</text>\n";
}

// The part of the drawing the SVG shows, in SVG coordinates (y down).
struct SvgFrame {
    double x0, y0, w, h;
};

SvgFrame svgFrame(const GeometryBox& b, const ExportOptions& options) {
    const double margin = 0.02 * std::max(b.xmax - b.xmin, b.ymax - b.ymin);
    SvgFrame f{b.xmin - margin, -b.ymax - margin, b.xmax - b.xmin + 2 * margin,
               b.ymax - b.ymin + 2 * margin};
    if (options.pageFromSize && options.width > 0 && options.height > 0) {
        // Widened about its middle to the aspect of the picture.
        const double aspect = static_cast<double>(options.width) / options.height;
        const double cx = f.x0 + f.w / 2, cy = f.y0 + f.h / 2;
        if (f.w / f.h < aspect) {
            f.w = f.h * aspect;
        } else {
            f.h = f.w / aspect;
        }
        f.x0 = cx - f.w / 2;
        f.y0 = cy - f.h / 2;
    }
    return f;
}

void svgHead(BufferedOutput& out, const DrawingModel& model, const SvgFrame& f,
             const ExportOptions& options) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" width=\"";
    if (options.pageFromSize) {
        out.integer(options.width) << "\" height=\"";
        out.integer(options.height) << "\" viewBox=\"";
    } else {
        out.number(f.w, false) << "cm\" height=\"";
        out.number(f.h, false) << "cm\" viewBox=\"";
    }
    out.number(f.x0, false) << ' ';
    out.number(f.y0, false) << ' ';
    out.number(f.w, false) << ' ';
    out.number(f.h, false)
        << "\" fill=\"none\" stroke-width=\"0.02\" stroke-linecap=\"round\" "
           "font-family=\"Liberation Sans\">\n<title>"
        << xmlEscaped(printableFileName(
               std::filesystem::path(model.currentDrawingPath).filename().string()))
        << "</title>\n";
    if (options.background) {
        out << "<rect x=\"";
        out.number(f.x0, false) << "\" y=\"";
        out.number(f.y0, false) << "\" width=\"";
        out.number(f.w, false) << "\" height=\"";
        out.number(f.h, false) << "\" fill=\"" << svgColour(*options.background) << "\"/>\n";
    }
}

// Opens the group of a layer. The first group of a layer carries its id; when the array order
// comes back to a layer, it opens another group of the same label. What every group shares
// (no fill, the line width, the font) is set once on the whole picture.
void openLayerGroup(BufferedOutput& out, const LayerPlan& layer, int groupsBefore) {
    out << "<g";
    if (groupsBefore == 0) {
        out << " id=\"layer" << std::to_string(layer.number) << '"';
    }
    out << " inkscape:groupmode=\"layer\" inkscape:label=\"" << xmlEscaped(layer.label) << '"'
        << (layer.on ? "" : " style=\"display:none\"") << ">\n";
}

}  // namespace

ExportResult writeSvgDrawing(QIODevice& device, const DrawingModel& model,
                             const Renderer& renderer, const ExportOptions& options) {
    ExportResult result;
    const DrawingPlan plan = planDrawing(model, result);
    BufferedOutput out(&device);
    svgHead(out, model, svgFrame(plan.box, options), options);

    const FigureColours colours(renderer, paperColour(options));
    SvgFigureWriter writer(out);
    std::vector<int> groups(plan.layers.size(), 0);
    const ElementStore& store = model.store;
    const auto& elements = store.elements();
    std::uint32_t open = UINT32_MAX;
    for (std::size_t k = 0; k < plan.elements.size() && !out.failed(); ++k) {
        const std::uint32_t layer = plan.layerOf[k];
        if (layer != open) {
            if (open != UINT32_MAX) {
                out << "</g>\n";
            }
            openLayerGroup(out, plan.layers[layer], groups[layer]++);
            open = layer;
        }
        const Element& e = elements[plan.elements[k]];
        writer.setPen(colours.stroke(e), dashStyleForCode(e.lineStyle), colours.areaFill(e));
        emitFigures(store, e, writer);
    }
    if (open != UINT32_MAX) {
        out << "</g>\n";
    }
    // Layers without elements still show in the layer list of a drawing program.
    for (std::size_t i = 0; i < plan.layers.size(); ++i) {
        if (groups[i] == 0) {
            openLayerGroup(out, plan.layers[i], 0);
            out << "</g>\n";
        }
    }
    out << "</svg>\n";
    out.flush();
    if (out.failed()) {
        result.error = "Ausgabedatei kann nicht geschrieben werden.";
    }
    return result;
}

}  // namespace planora
