#include "dxf_export.h"

#include <dxflib/dl_dxf.h>
#include <dxflib/dl_writer_ascii.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "buffered_output.h"
#include "element_geometry.h"
#include "export_plan.h"
#include "figures.h"

namespace planora {

namespace {


// dxflib's writer with the group codes going to a device and every real number written in the
// shortest form that reads back as the same double (dxflib's own writer keeps 16 decimals).
class DeviceDxfWriter final : public DL_WriterA {
  public:
    explicit DeviceDxfWriter(QIODevice& out) : DL_WriterA("", DL_Codes::AC1015), out_(&out) {}

    void dxfReal(int gc, double value) const override {
        char buffer[40];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        std::string text(buffer, ec == std::errc() ? end : buffer);
        if (text.find_first_of(".eE") == std::string::npos) {
            text += ".0";
        }
        line(gc, text);
    }
    void dxfInt(int gc, int value) const override { line(gc, std::to_string(value)); }
    void dxfHex(int gc, int value) const override {
        char buffer[16];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
        std::string text(buffer, end);
        std::transform(text.begin(), text.end(), text.begin(), ::toupper);
        line(gc, text);
    }
    void dxfString(int gc, const char* value) const override { line(gc, value); }
    void dxfString(int gc, const std::string& value) const override { line(gc, value); }

    // Hands the buffered text to the device; false when any write failed.
    bool flush() const { return out_.flush(); }
    bool failed() const { return out_.failed(); }

  private:
    void line(int gc, std::string_view value) const {
        if (gc < 10) {
            out_ << "  ";
        } else if (gc < 100) {
            out_ << ' ';
        }
        out_.integer(gc) << '\n' << value << '\n';
    }

    mutable BufferedOutput out_;
};

// A text as a DXF of this version holds it: in the file's code page (1252, the drawing's own),
// with control characters, which would break the line structure of the file, as blanks.
std::string dxfText(std::string_view cp1252) {
    std::string out(cp1252);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20) {
            c = ' ';
        }
    }
    return out;
}

// A layer name as DXF allows it: the characters that table names cannot hold become '_'.
std::string layerName(int number, std::string_view cp1252Name) {
    std::string name = std::to_string(number);
    if (!cp1252Name.empty()) {
        name += ' ';
        name += dxfText(cp1252Name);
    }
    for (char& c : name) {
        if (std::string_view("<>/\":;?*|=`,").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return name;
}

// 0x00BBGGRR to 0x00RRGGBB.
int trueColour(std::uint32_t colour) {
    const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return static_cast<int>((r << 16) | (g << 8) | b);
}

// The colours of the standard DXF colour numbers 1..255 as 0x00BBGGRR: seven pure colours, two
// greys, 24 hues in five brightnesses at full and half saturation, and six greys.
const std::array<std::uint32_t, 256>& standardColours() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        auto rgb = [](double r, double g, double b) {
            auto v = [](double x) { return static_cast<std::uint32_t>(std::lround(x * 255.0)); };
            return v(r) | (v(g) << 8) | (v(b) << 16);
        };
        t[1] = rgb(1, 0, 0);
        t[2] = rgb(1, 1, 0);
        t[3] = rgb(0, 1, 0);
        t[4] = rgb(0, 1, 1);
        t[5] = rgb(0, 0, 1);
        t[6] = rgb(1, 0, 1);
        t[7] = rgb(1, 1, 1);
        t[8] = rgb(0.5, 0.5, 0.5);
        t[9] = rgb(0.75, 0.75, 0.75);
        const std::array<double, 5> brightness = {1.0, 0.65, 0.5, 0.3, 0.15};
        for (int i = 10; i < 250; ++i) {
            const double hue = (i - 10) / 10 * 15.0;
            const int shade = (i - 10) % 10;
            const double v = brightness[static_cast<std::size_t>(shade / 2)];
            const double s = shade % 2 == 0 ? 1.0 : 0.5;
            auto channel = [&](double offset) {
                // Full within 60 degrees of the channel's own hue, none beyond 120.
                const double d = std::abs(std::fmod(hue - offset + 540.0, 360.0) - 180.0);
                const double full = std::clamp(2.0 - d / 60.0, 0.0, 1.0);
                return v * (1.0 - s + s * full);
            };
            t[static_cast<std::size_t>(i)] = rgb(channel(0), channel(120), channel(240));
        }
        const std::array<double, 6> greys = {0.2, 0.31, 0.41, 0.51, 0.68, 1.0};
        for (int i = 250; i < 256; ++i) {
            const double g = greys[static_cast<std::size_t>(i - 250)];
            t[static_cast<std::size_t>(i)] = rgb(g, g, g);
        }
        return t;
    }();
    return table;
}

struct DxfLinetype {
    const char* name;
    const char* description;
    std::vector<double> pattern;  // dash lengths in drawing units, negative for gaps
};

// Line types by dash style; index 0 (solid) is the predefined CONTINUOUS.
const std::array<DxfLinetype, 5>& linetypes() {
    static const std::array<DxfLinetype, 5> table = {{
        {"CONTINUOUS", "Solid line", {}},
        {"STRICH", "Strich __ __ __", {0.5, -0.25}},
        {"PUNKT", "Punkt . . . .", {0.0, -0.2}},
        {"STRICHPUNKT", "Strichpunkt __ . __ .", {0.5, -0.2, 0.0, -0.2}},
        {"STRICHPUNKTPUNKT", "Strichpunktpunkt __ . . __", {0.5, -0.2, 0.0, -0.2, 0.0, -0.2}},
    }};
    return table;
}

const char* linetypeName(std::int32_t styleCode) {
    return linetypes()[static_cast<std::size_t>(dashStyleForCode(styleCode))].name;
}

void writeClosedPolyline(DL_Dxf& dxf, DeviceDxfWriter& dw, const std::vector<GeometryPoint>& pts,
                         const DL_Attributes& attributes) {
    dxf.writePolyline(dw, DL_PolylineData(static_cast<int>(pts.size()), 0, 0, 1), attributes);
    for (const GeometryPoint& p : pts) {
        dxf.writeVertex(dw, DL_VertexData(p.x, p.y, 0.0, 0.0));
    }
    dxf.writePolylineEnd(dw);
}

// One element's figure as DXF entities, every length times `unit` (real-world millimetres at
// the drawing's scale, or 1 for the drawing's own).
using AreaKey = std::pair<const double*, std::size_t>;

class DxfFigureWriter final : public FigureSink {
  public:
    DxfFigureWriter(DL_Dxf& dxf, DeviceDxfWriter& dw, double unit)
        : dxf_(dxf), dw_(dw), unit_(unit), attributes_("0", 7, -1, -1, "CONTINUOUS") {}

    void setAttributes(const DL_Attributes& attributes) { attributes_ = attributes; }
    // Areas the drawing names many times: inserted as the block of that name.
    void setAreaBlocks(const std::map<AreaKey, std::string>* blocks) { blocks_ = blocks; }
    // Writes areas in full even when they have a block (the block's own contents).
    void writeInFull(bool full) { full_ = full; }

    void line(double x1, double y1, double x2, double y2) override {
        dxf_.writeLine(dw_, DL_LineData(x1 * unit_, y1 * unit_, 0.0, x2 * unit_, y2 * unit_, 0.0),
                       attributes_);
    }
    void outline(const OutlineFigure& o) override {
        points_.clear();
        o.forEachCorner([&](double x, double y) { points_.push_back({x * unit_, y * unit_}); });
        writeClosedPolyline(dxf_, dw_, points_, attributes_);
    }
    void circle(const CircleFigure& c) override {
        dxf_.writeCircle(dw_,
                         DL_CircleData(c.centreX * unit_, c.centreY * unit_, 0.0,
                                       std::abs(c.radius) * unit_),
                         attributes_);
    }
    void arc(const ArcFigure& a) override {
        // A negative radius puts both ends on the opposite side of the centre.
        const double turn = a.radius < 0 ? 180.0 : 0.0;
        dxf_.writeArc(dw_,
                      DL_ArcData(a.centreX * unit_, a.centreY * unit_, 0.0,
                                 std::abs(a.radius) * unit_, a.startAngle + turn,
                                 a.endAngle + turn),
                      attributes_);
    }
    void text(const TextFigure& t) override {
        // DXF places a text by its base line and letter height (0.75 font heights).
        const GeometryPoint base = textBasePoint(t);
        const double letter = t.fontHeight * 0.75 * unit_;
        const double width = t.widthFactor > 0.0 && std::isfinite(t.widthFactor) ? t.widthFactor
                                                                                 : 1.0;
        const double bx = base.x * unit_, by = base.y * unit_;
        dxf_.writeText(dw_,
                       DL_TextData(bx, by, 0.0, bx, by, 0.0, letter, width, 0, 0, 0,
                                   dxfText(t.bytes), "Standard", figureRadians(t.angle)),
                       attributes_);
    }
    void area(const AreaFigure& a) override {
        const PolygonPoints& p = a.points;
        // Areas have their own colour, whatever the pen.
        attributes_.setColor(areaColourNumber_);
        attributes_.setColor24(trueColour(FigureColours::area()));
        if (blocks_ != nullptr && !full_) {
            const auto block = blocks_->find({p.x.data(), p.size()});
            if (block != blocks_->end()) {
                dxf_.writeInsert(dw_, DL_InsertData(block->second, 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0),
                                 attributes_);
                return;
            }
        }
        const std::size_t n = p.size();
        dxf_.writeHatch1(dw_, DL_HatchData(1, true, 1.0, 0.0, "SOLID"), attributes_);
        dxf_.writeHatchLoop1(dw_, DL_HatchLoopData(static_cast<int>(n)));
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t next = (k + 1) % n;
            dxf_.writeHatchEdge(dw_, DL_HatchEdgeData(p.x[k] * unit_, p.y[k] * unit_,
                                                      p.x[next] * unit_, p.y[next] * unit_));
        }
        dxf_.writeHatchLoop2(dw_, DL_HatchLoopData(static_cast<int>(n)));
        dxf_.writeHatch2(dw_, DL_HatchData(1, true, 1.0, 0.0, "SOLID"), attributes_);
    }

  private:
    DL_Dxf& dxf_;
    DeviceDxfWriter& dw_;
    double unit_;
    DL_Attributes attributes_;
    std::vector<GeometryPoint> points_;
    const std::map<AreaKey, std::string>* blocks_ = nullptr;
    bool full_ = false;
    int areaColourNumber_ = nearestDxfColourNumber(FigureColours::area());
};

// The areas the drawing names more than once (the same points in the store), each with the name
// of the block it is written to once.
std::map<AreaKey, std::string> repeatedAreas(const DrawingModel& model, const DrawingPlan& plan) {
    std::map<AreaKey, std::size_t> uses;
    const auto& elements = model.store.elements();
    for (std::uint32_t index : plan.elements) {
        if (!isAreaRecord(elements[index])) {
            continue;  // only areas are looked at as figures
        }
        const CapturedFigure f = captureFigure(model.store, elements[index]);
        if (f.type == FigureType::Area) {
            ++uses[{f.areaFigure.points.x.data(), f.areaFigure.points.size()}];
        }
    }
    std::map<AreaKey, std::string> blocks;
    for (const auto& [key, count] : uses) {
        if (count > 1) {
            blocks[key] = "FLAECHE_" + std::to_string(blocks.size() + 1);
        }
    }
    return blocks;
}

// The scale real-world units are taken at: the one asked for, else the drawing's first.
int dxfScaleDenominator(const DrawingModel& model, const ExportOptions& options) {
    if (options.scaleDenominator && *options.scaleDenominator > 0) {
        return *options.scaleDenominator;
    }
    for (const auto& entry : model.scales.entries()) {
        if (entry.denominator > 0) {
            return entry.denominator;
        }
    }
    return 1;
}

}  // namespace

int nearestDxfColourNumber(std::uint32_t colour) {
    const auto& table = standardColours();
    auto channel = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    int best = 7;
    long bestDistance = -1;
    for (int i = 1; i < 256; ++i) {
        long d = 0;
        for (int shift : {0, 8, 16}) {
            const long delta =
                channel(colour, shift) - channel(table[static_cast<std::size_t>(i)], shift);
            d += delta * delta;
        }
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

namespace {

void writeDxfHead(DL_Dxf& dxf, DeviceDxfWriter& dw, const DrawingModel& model, int denominator,
                  const ExportOptions& options) {
    // The drawing's most used scale as a comment, then the units, then the header variables.
    const ScaleStatistics::Entry* mostUsed = nullptr;
    for (const auto& entry : model.scales.entries()) {
        if (mostUsed == nullptr || entry.count > mostUsed->count) {
            mostUsed = &entry;
        }
    }
    if (mostUsed != nullptr && mostUsed->denominator > 0) {
        dw.dxfString(999, "Massstab 1:" + std::to_string(mostUsed->denominator));
    }
    const bool realWorld = options.units == DxfUnits::RealWorld;
    dw.dxfString(999, realWorld ? "Einheit: Millimeter in Wirklichkeit, Massstab 1:" +
                                      std::to_string(denominator)
                                : std::string("Einheit: Zentimeter auf dem Papier"));
    dxf.writeHeader(dw);
    dw.dxfString(9, "$INSUNITS");
    dw.dxfInt(70, realWorld ? 4 : 5);  // millimetres or centimetres
    dw.dxfString(9, "$DWGCODEPAGE");
    dw.dxfString(3, "ANSI_1252");
    dw.sectionEnd();
}

void writeDxfTables(DL_Dxf& dxf, DeviceDxfWriter& dw, const DrawingPlan& plan,
                    const std::vector<std::string>& names, double unit,
                    const std::map<AreaKey, std::string>& blocks) {
    dw.sectionTables();
    dxf.writeVPort(dw);
    dw.tableLinetypes(static_cast<int>(linetypes().size()) + 2);
    dxf.writeLinetype(dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    dxf.writeLinetype(dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    for (const DxfLinetype& type : linetypes()) {
        std::vector<double> pattern = type.pattern;
        double length = 0.0;
        for (double& d : pattern) {
            d *= unit;
            length += std::abs(d);
        }
        dxf.writeLinetype(
            dw, DL_LinetypeData(type.name, type.description, 0, static_cast<int>(pattern.size()),
                                length, pattern.empty() ? nullptr : pattern.data()));
    }
    dw.tableEnd();

    dw.tableLayers(static_cast<int>(plan.layers.size()) + 1);
    dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", 7, -1, -3, "CONTINUOUS"));
    for (std::size_t i = 0; i < plan.layers.size(); ++i) {
        // A negative colour number switches a layer off.
        dxf.writeLayer(dw, DL_LayerData(names[i], 0),
                       DL_Attributes("", plan.layers[i].on ? 7 : -7, -1, -3, "CONTINUOUS"));
    }
    dw.tableEnd();

    dw.tableStyle(1);
    dxf.writeStyle(
        dw, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 1.0, "LiberationSans-Regular.ttf", ""));
    dw.tableEnd();
    dxf.writeView(dw);
    dxf.writeUcs(dw);
    dw.tableAppid(1);
    dxf.writeAppid(dw, "ACAD");
    dw.tableEnd();
    dxf.writeDimStyle(dw, 1.0, 1.0, 1.0, 1.0, 1.0);
    dxf.writeBlockRecord(dw);
    for (const auto& [key, name] : blocks) {
        dxf.writeBlockRecord(dw, name);
    }
    dw.tableEnd();
    dw.sectionEnd();
}

// The blocks of the areas named more than once, each holding the area itself on layer 0.
void writeDxfBlocks(DL_Dxf& dxf, DeviceDxfWriter& dw, const DrawingModel& model,
                    const DrawingPlan& plan, double unit,
                    const std::map<AreaKey, std::string>& blocks) {
    dw.sectionBlocks();
    for (const char* block : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
        dxf.writeBlock(dw, DL_BlockData(block, 0, 0.0, 0.0, 0.0));
        dxf.writeEndBlock(dw, block);
    }
    DxfFigureWriter writer(dxf, dw, unit);
    writer.writeInFull(true);
    const std::uint32_t colour = FigureColours::area();
    writer.setAttributes(DL_Attributes("0", nearestDxfColourNumber(colour), trueColour(colour),
                                       -1, "CONTINUOUS"));
    std::map<AreaKey, bool> written;
    const auto& elements = model.store.elements();
    for (std::uint32_t index : plan.elements) {
        if (blocks.empty() || !isAreaRecord(elements[index])) {
            continue;
        }
        const CapturedFigure f = captureFigure(model.store, elements[index]);
        if (f.type != FigureType::Area) {
            continue;
        }
        const AreaKey key{f.areaFigure.points.x.data(), f.areaFigure.points.size()};
        const auto block = blocks.find(key);
        if (block == blocks.end() || !written.try_emplace(key, true).second) {
            continue;
        }
        dxf.writeBlock(dw, DL_BlockData(block->second, 0, 0.0, 0.0, 0.0));
        writer.area(f.areaFigure);
        dxf.writeEndBlock(dw, block->second);
    }
    dw.sectionEnd();
}

void writeDxfEntities(DL_Dxf& dxf, DeviceDxfWriter& dw, const DrawingModel& model,
                      const DrawingPlan& plan, const std::vector<std::string>& names,
                      const FigureColours& colours, double unit,
                      const std::map<AreaKey, std::string>& blocks) {
    dw.sectionEntities();
    DxfFigureWriter writer(dxf, dw, unit);
    writer.setAreaBlocks(&blocks);
    // Drawings use a handful of colours; the search over the standard colours is done once each.
    std::map<std::uint32_t, int> colourNumbers;
    const ElementStore& store = model.store;
    const auto& elements = store.elements();
    for (std::size_t k = 0; k < plan.elements.size() && !dw.failed(); ++k) {
        const Element& e = elements[plan.elements[k]];
        const std::uint32_t colour = colours.stroke(e);
        auto [known, fresh] = colourNumbers.try_emplace(colour, 0);
        if (fresh) {
            known->second = nearestDxfColourNumber(colour);
        }
        writer.setAttributes(DL_Attributes(names[plan.layerOf[k]], known->second,
                                           trueColour(colour), -1, linetypeName(e.lineStyle)));
        emitFigures(store, e, writer);
    }
    dw.sectionEnd();
}

}  // namespace

ExportResult writeDxf(QIODevice& out, const DrawingModel& model, const Renderer& renderer,
                      const ExportOptions& options) {
    ExportResult result;
    const DrawingPlan plan = planDrawing(model, result);
    std::vector<std::string> names;
    for (const LayerPlan& layer : plan.layers) {
        const auto space = layer.labelCp1252.find(' ');
        names.push_back(layerName(
            layer.number, space == std::string::npos
                              ? std::string_view()
                              : std::string_view(layer.labelCp1252).substr(space + 1)));
    }
    const int denominator = dxfScaleDenominator(model, options);
    // 1 unit is 1 cm on paper: at 1:denominator that is denominator cm, ten times as many mm.
    const double unit = options.units == DxfUnits::RealWorld ? denominator * 10.0 : 1.0;

    DL_Dxf dxf;
    DeviceDxfWriter dw(out);
    writeDxfHead(dxf, dw, model, denominator, options);
    const std::map<AreaKey, std::string> blocks = repeatedAreas(model, plan);
    writeDxfTables(dxf, dw, plan, names, unit, blocks);
    writeDxfBlocks(dxf, dw, model, plan, unit, blocks);
    // A DXF ends up on paper: white pens draw black, as printing draws them.
    writeDxfEntities(dxf, dw, model, plan, names, FigureColours(renderer, 0x00FFFFFFu), unit,
                     blocks);
    dxf.writeObjects(dw);
    dxf.writeObjectsEnd(dw);
    dw.dxfEOF();
    if (!dw.flush()) {
        result.error = "Ausgabedatei kann nicht geschrieben werden.";
    }
    return result;
}

}  // namespace planora
