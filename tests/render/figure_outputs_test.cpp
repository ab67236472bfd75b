// Every output against the figures, over a few hundred random drawings of make_random_drawings
// (every element kind, layers off, every pen and line style code, sub-pixel and far-away
// elements, several format generations, some large enough for the banded and split paths):
//  - SVG, PDF and DXF write the figures' own coordinates (captureFigure), mapped by the output's
//    transform (SVG: y turned down; PDF: drawing units under one page matrix; DXF in paper units:
//    as they are), within the output's rounding;
//  - the raster output of the straight figures (lines, and the sides of rectangles and regular
//    polygons) in the solid style, at 1920 x 1080 and as a thumbnail, is what a plain rasteriser
//    in this file draws from them: each end mapped as the view transform documents (x:
//    trunc((x - x0) s + dx0 + 1), y: trunc(dy0 - (y - y0) s)), the pixels between them by
//    Bresenham's steps. Only figures whose every segment is horizontal, vertical, diagonal or a
//    dot are compared (there every rasteriser agrees to the pixel); the others, circles, arcs,
//    texts, areas and dashes are hidden for it: their pixels are QPainter's own.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "drawing_export.h"
#include "drawing_file.h"
#include "dxf_export.h"
#include "export_plan.h"
#include "figures.h"
#include "painter_surface.h"
#include "renderer.h"
#include "vector_export.h"

namespace planora {
namespace {

namespace fs = std::filesystem;

// One figure as an output holds it: a letter for what it is, then its numbers.
struct Written {
    char kind;
    std::vector<double> v;
};
using Figures = std::vector<Written>;

// The random drawings, written once for all tests of this run into a folder of its own.
const std::vector<fs::path>& randomDrawings() {
    static QTemporaryDir dir;
    static const std::vector<fs::path> files = [] {
        const std::string command =
            std::string(PLANORA_MAKE_RANDOM_DRAWINGS) + " 17 240 " + dir.path().toStdString();
        EXPECT_TRUE(dir.isValid());
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString())) {
            out.push_back(entry.path());
        }
        std::sort(out.begin(), out.end());
        return out;
    }();
    return files;
}

template <typename Check>
void forEachRandomDrawing(Check&& check) {
    ASSERT_GE(randomDrawings().size(), 200u);
    for (const fs::path& file : randomDrawings()) {
        DrawingModel model;
        ASSERT_GE(loadDrawing(model, file.string()), 1) << file;
        check(model, file.filename().string());
        if (::testing::Test::HasFailure()) {
            return;  // the first drawing that fails tells enough
        }
    }
}

// What each output should hold of the figures of the writable elements, in their order.
Figures expectedFigures(const DrawingModel& model, char format) {
    Figures out;
    const double flipY = format == 's' ? -1.0 : 1.0;
    auto point = [&](std::vector<double>& v, double x, double y) {
        v.push_back(x);
        v.push_back(flipY * y);
    };
    for (std::uint32_t i : planDrawing(model).elements) {
        const CapturedFigure f = captureFigure(model.store, model.store.elements()[i]);
        Written w{'P', {}};
        switch (f.type) {
            case FigureType::Line:
                point(w.v, f.x1, f.y1);
                point(w.v, f.x2, f.y2);
                w.kind = format == 'd' ? 'L' : 'P';
                break;
            case FigureType::Outline:
                f.outlineFigure.forEachCorner([&](double x, double y) { point(w.v, x, y); });
                break;
            case FigureType::Area:
                for (std::size_t k = 0; k < f.areaFigure.points.size(); ++k) {
                    point(w.v, f.areaFigure.points.x[k], f.areaFigure.points.y[k]);
                }
                w.kind = format == 'd' ? 'H' : 'P';
                break;
            case FigureType::Text: {
                const GeometryPoint base = textBasePoint(f.textFigure);
                point(w.v, base.x, base.y);
                w.kind = 'T';
                break;
            }
            case FigureType::Circle: {
                const CircleFigure& c = f.circleFigure;
                w.kind = format == 'p' ? 'B' : 'C';  // PDF: curves from (cx + r, cy) round
                if (format == 'p') {
                    point(w.v, c.centreX + std::abs(c.radius), c.centreY);
                    point(w.v, c.centreX + std::abs(c.radius), c.centreY);
                } else {
                    point(w.v, c.centreX, c.centreY);
                    w.v.push_back(std::abs(c.radius));
                }
                break;
            }
            case FigureType::Arc: {
                const ArcFigure& a = f.arcFigure;
                if (format != 'd' && arcSpan(a.startAngle, a.endAngle) == 0.0) {
                    continue;  // both ends on one point: nothing drawn
                }
                w.kind = format == 'd' ? 'A' : 'B';  // start and end point; DXF the centre too
                if (format == 'd') {
                    point(w.v, a.centreX, a.centreY);
                    w.v.push_back(std::abs(a.radius));
                }
                const GeometryPoint s = arcStartPoint(a), e = arcEndPoint(a);
                point(w.v, s.x, s.y);
                point(w.v, e.x, e.y);
                break;
            }
            case FigureType::None:
                continue;
        }
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<double> numbersIn(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p != '\0') {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end != p && (std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '.')) {
            out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// SVG: paths (their points; of an arc path the first and the last), circles, texts.
Figures svgFigures(const QByteArray& svg) {
    Figures out;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto at = [&](const char* name) { return xml.attributes().value(name).toString(); };
        const QString tag = xml.name().toString();
        if (tag == "path") {
            const std::string d = at("d").toStdString();
            std::vector<double> v;
            std::istringstream in(d);
            for (std::string word; in >> word;) {
                const char op = word[0];
                const std::vector<double> n = numbersIn(word.substr(1));
                double x = n.empty() ? 0.0 : n[0], y = 0.0;
                if (op == 'A') {  // rx ry rotation large sweep x y: the point comes last
                    for (int k = 0; k < 5; ++k) {
                        in >> word;
                    }
                    x = std::strtod(word.c_str(), nullptr);
                }
                if (op == 'M' || op == 'L' || op == 'A') {
                    in >> y;
                    v.push_back(x);
                    v.push_back(y);
                }
            }
            if (d.find('A') != std::string::npos) {
                v = {v[0], v[1], v[v.size() - 2], v.back()};
                out.push_back({'B', v});
            } else {
                out.push_back({'P', v});
            }
        } else if (tag == "circle") {
            out.push_back({'C', {at("cx").toDouble(), at("cy").toDouble(), at("r").toDouble()}});
        } else if (tag == "text") {
            out.push_back({'T', {at("x").toDouble(), at("y").toDouble()}});
        } else if (tag == "use") {
            out.push_back({'U', {}});  // a figure written before, referred to
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

// PDF: the page's content stream inflated and read operator by operator; a path from its first
// m to its painting operator (the points of m and l; with curves the first and the last), a
// text its Tm position.
Figures pdfFigures(const QByteArray& pdf) {
    const int from = pdf.indexOf("stream\n", pdf.indexOf("/Contents"));
    const QByteArray packed = pdf.mid(from + 7, pdf.indexOf("endstream", from) - from - 7);
    std::string content;
    int status = Z_BUF_ERROR;
    for (std::size_t room = 16 * packed.size() + 4096; status == Z_BUF_ERROR; room *= 4) {
        content.resize(room);
        uLongf size = room;
        status = uncompress(reinterpret_cast<Bytef*>(content.data()), &size,
                            reinterpret_cast<const Bytef*>(packed.data()), packed.size());
        content.resize(size);
    }
    EXPECT_EQ(status, Z_OK);
    Figures out;
    std::vector<double> operands, path;
    bool curved = false;
    std::istringstream in(content);
    for (std::string word; in >> word;) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        if (*end == '\0') {
            operands.push_back(v);
            continue;
        }
        const std::size_t n = operands.size();
        if ((word == "m" || word == "l" || word == "c") && n >= 2) {
            path.insert(path.end(), operands.end() - 2, operands.end());
            curved = curved || word == "c";
        } else if (word == "S" || word == "f*") {
            if (curved) {
                path = {path[0], path[1], path[path.size() - 2], path.back()};
            }
            out.push_back({curved ? 'B' : 'P', path});
            path.clear();
            curved = false;
        } else if (word == "Tm" && n >= 2) {
            out.push_back({'T', {operands[n - 2], operands[n - 1]}});
        }
        if (word != "h") {
            operands.clear();
        }
    }
    return out;
}

// DXF: the entities with their points (a hatch its edges' starts, an insert the hatch of its
// block), circles and arcs with centre and radius, an arc's ends from its angles.
Figures dxfFigures(const QByteArray& dxf) {
    std::istringstream in(dxf.toStdString());
    std::vector<std::pair<int, std::string>> pairs;
    for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
        pairs.emplace_back(std::stoi(code), value);
    }
    std::map<std::string, Written> blocks;
    Figures out;
    std::string section, blockName;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (pairs[k].first != 0) {
            continue;
        }
        const std::string type = pairs[k].second;
        std::map<int, std::vector<double>> v;
        std::string name;
        for (std::size_t j = k + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
            if (pairs[j].first == 2 && section.empty()) {
                section = pairs[j].second;
            } else if (pairs[j].first == 2) {
                name = pairs[j].second;
            } else if (pairs[j].first >= 10 && pairs[j].first <= 51) {
                v[pairs[j].first].push_back(std::stod(pairs[j].second));
            }
        }
        if (type == "ENDSEC") {
            section.clear();
        } else if (type == "BLOCK") {
            blockName = name;
        }
        Written w{type == "LINE" ? 'L' : type == "TEXT" ? 'T' : type == "HATCH" ? 'H' : 'P', {}};
        // A hatch's first point is its elevation, not one of the area's.
        for (std::size_t p = type == "HATCH" ? 1 : 0; p < v[10].size() && p < v[20].size(); ++p) {
            w.v.insert(w.v.end(), {v[10][p], v[20][p]});
        }
        if (type == "LINE") {
            w.v.insert(w.v.end(), {v[11][0], v[21][0]});
        } else if (type == "CIRCLE" || type == "ARC") {
            w.kind = type == "ARC" ? 'A' : 'C';
            const double r = v[40][0];
            w.v.push_back(r);
            for (const int angle : {50, 51}) {
                if (type == "ARC") {
                    const double a = v[angle][0] * 3.141592653589793 / 180.0;
                    w.v.insert(w.v.end(), {v[10][0] + r * std::cos(a), v[20][0] + r * std::sin(a)});
                }
            }
        } else if (type == "TEXT") {
            w.v.resize(2);
        } else if (type == "INSERT") {
            out.push_back(blocks[name]);
            continue;
        } else if (type != "LWPOLYLINE" && type != "HATCH") {
            continue;
        }
        if (section == "BLOCKS") {
            blocks[blockName] = w;
        } else {
            out.push_back(w);
        }
    }
    return out;
}

void expectSameFigures(const Figures& expected, const Figures& written, const std::string& what) {
    ASSERT_EQ(expected.size(), written.size()) << what << ": number of figures";
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const Written& e = expected[k];
        const Written& w = written[k];
        ASSERT_EQ(e.kind, w.kind) << what << ", figure " << k;
        ASSERT_EQ(e.v.size(), w.v.size()) << what << ", figure " << k << " (" << e.kind << ")";
        for (std::size_t n = 0; n < e.v.size(); ++n) {
            // Exact numbers are written in their shortest form; arc ends are worked out again
            // from angles, curves from sines and cosines.
            const double tolerance = 1e-9 * std::max({1.0, std::abs(e.v[n]), std::abs(w.v[n])});
            ASSERT_NEAR(e.v[n], w.v[n], tolerance)
                << what << ", figure " << k << " (" << e.kind << "), number " << n;
        }
    }
}

template <typename Writer>
QByteArray writeWith(Writer writer, const DrawingModel& model, ExportOptions options) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Renderer renderer;
    options.units = DxfUnits::Paper;  // one unit, one unit
    EXPECT_EQ(writer(buffer, model, renderer, options).error, "");
    return buffer.data();
}

TEST(FigureOutputs, SvgWritesCoordinatesOtherThanTheFigures) {
    forEachRandomDrawing([](const DrawingModel& model, const std::string& name) {
        expectSameFigures(expectedFigures(model, 's'),
                          svgFigures(writeWith(writeSvgDrawing, model, {})), name + " SVG");
    });
}

TEST(FigureOutputs, PdfWritesCoordinatesOtherThanTheFigures) {
    forEachRandomDrawing([](const DrawingModel& model, const std::string& name) {
        expectSameFigures(expectedFigures(model, 'p'),
                          pdfFigures(writeWith(writePdfDrawing, model, {})), name + " PDF");
    });
}

TEST(FigureOutputs, DxfWritesCoordinatesOtherThanTheFigures) {
    forEachRandomDrawing([](const DrawingModel& model, const std::string& name) {
        expectSameFigures(expectedFigures(model, 'd'), dxfFigures(writeWith(writeDxf, model, {})),
                          name + " DXF");
    });
}

// The plain rasteriser: each end mapped as the view transform documents, Bresenham's steps
// between them, both ends drawn, pixels outside the image left out.
DevicePoint plainPixel(const ViewTransform& v, double x, double y) {
    return {static_cast<int>((x - v.worldOriginX) * v.scale + v.deviceOriginX + 1),
            static_cast<int>(v.deviceOriginY - (y - v.worldOriginY) * v.scale)};
}

void plainLine(QImage& image, DevicePoint a, DevicePoint b, QRgb colour) {
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    for (int err = dx + dy;;) {
        if (image.rect().contains(a.x, a.y)) {
            image.setPixel(a.x, a.y, colour);
        }
        if (a.x == b.x && a.y == b.y) {
            return;
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            a.x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            a.y += sy;
        }
    }
}

// The device segments of a straight figure (a line, or the sides of an outline); none for any
// other figure.
std::vector<std::pair<DevicePoint, DevicePoint>> straightSegments(const CapturedFigure& f,
                                                                  const ViewTransform& v) {
    std::vector<std::pair<DevicePoint, DevicePoint>> out;
    auto side = [&](double x1, double y1, double x2, double y2) {
        out.emplace_back(plainPixel(v, x1, y1), plainPixel(v, x2, y2));
    };
    if (f.type == FigureType::Line) {
        side(f.x1, f.y1, f.x2, f.y2);
    } else if (f.type == FigureType::Outline) {
        f.outlineFigure.forEachSide(side);
    }
    return out;
}

// Where any plain rasteriser and QPainter's aliased hairline agree to the pixel: horizontal,
// vertical and diagonal segments and dots. Other slopes round their steps their own way.
bool exactForEveryRasteriser(const std::vector<std::pair<DevicePoint, DevicePoint>>& segments) {
    return !segments.empty() && std::all_of(segments.begin(), segments.end(), [](const auto& s) {
        const int dx = std::abs(s.second.x - s.first.x), dy = std::abs(s.second.y - s.first.y);
        return dx == 0 || dy == 0 || dx == dy;
    });
}

TEST(FigureOutputs, RasterPixelsDepartFromAPlainRasterisationOfStraightFigures) {
    long compared = 0;
    forEachRandomDrawing([&](DrawingModel& model, const std::string& name) {
        Element* elements = model.store.mutableElementArray();
        const std::size_t n = model.store.elementCount();
        std::vector<std::int32_t> layers(n);
        for (std::size_t i = 0; i < n; ++i) {
            layers[i] = elements[i].layerField;
            elements[i].lineStyle = 0;  // solid
        }
        Renderer renderer;
        for (const QSize size : {QSize(1920, 1080), QSize(122, 97)}) {
            const ViewTransform view = wholeDrawingView(model, size.width(), size.height());
            QImage plain(size, QImage::Format_RGB32);
            plain.fill(Qt::black);
            // Only the visible figures the plain rasteriser draws exactly stay visible.
            for (std::size_t i = 0; i < n; ++i) {
                const auto segments =
                    straightSegments(captureFigure(model.store, elements[i]), view);
                const bool shown = layers[i] >= 1 && exactForEveryRasteriser(segments);
                elements[i].layerField = shown ? layers[i] : -std::abs(layers[i]) - 1;
                const std::uint32_t c = renderer.penColour(elements[i].penField);
                for (const auto& [a, b] : shown ? segments : decltype(segments){}) {
                    plainLine(plain, a, b, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                }
                compared += shown;
            }
            QImage drawn(size, QImage::Format_RGB32);
            drawn.fill(Qt::black);
            {
                QPainter painter(&drawn);
                PainterSurface surface(painter, size.width(), size.height());
                renderer.invalidateElementCache();
                renderer.renderElements(surface, view, model.store);
            }
            long differing = 0;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    differing += drawn.pixel(x, y) != plain.pixel(x, y);
                }
            }
            EXPECT_EQ(differing, 0) << name << " at " << size.width() << "x" << size.height();
        }
    });
    // Most drawings hold axis-parallel lines and rectangles, and on a thumbnail most figures
    // shrink to dots.
    if (!::testing::Test::HasFailure()) {
        EXPECT_GT(compared, 100000);
    }
}

}  // namespace
}  // namespace planora
