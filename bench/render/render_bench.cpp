// Times drawing the 1,000,000-element drawing of the loader benchmark (a) whole into 1920 x 1080
// and (b) zoomed so that about 1 % of its area shows, each element by element and with the fast
// path, then (c) the strips a pan of 16 pixels uncovers at each edge of the whole view and (d)
// the PNG encoding of the whole view. Every figure stands beside a "limit" row measured in the
// same run (for drawing: one pass over the elements that plots one pixel each; for the strips,
// only the pixels inside the strip), and the ratio of the two.
//
//   planora_render_bench [FILE]   (FILE defaults to planora-bench-1m.akt in the temp folder; it
//                                  is written first when it does not exist)
//   planora_render_bench --large[=FILE4M] [FILE]
//                                 also times (e): case (b) on a drawing of 4,000,000 records over
//                                 the same area (FILE4M defaults to planora-bench-4m.akt in the
//                                 temp folder, written first when it does not exist), and the
//                                 world window of (b) on 4,000,000 records spread over four times
//                                 the area (planora-bench-4m-spread.akt), next to case (b) and
//                                 the number of elements each view shows
// Then (f): reading the drawing with its first whole paint, the element boxes made while it is
// read and in a pass afterwards.
//
//   planora_render_bench --repeat a|b|f|t N [FILE]
//                                 renders only case (a) or (b) with the fast path N times and
//                                 prints each time, for profiling with perf or callgrind; f is
//                                 case (a) as the first paint after a load (element boxes built
//                                 anew each time), t the whole drawing as a 122 x 97 thumbnail
//                                 with a renderer of its own each time
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_drawing.h"
#include "drawing_file.h"
#include "element_cache.h"
#include "element_intake.h"
#include "painter_surface.h"
#include "png_writer.h"
#include "renderer.h"
#include "view_transform.h"

using namespace planora;

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

double renderMs(Renderer& renderer, const DrawingModel& model, const ViewTransform& view,
                Renderer::Path path, QImage& image) {
    image.fill(Qt::black);
    const auto start = std::chrono::steady_clock::now();
    {
        QPainter painter(&image);
        PainterSurface surface(painter, kW, kH);
        renderer.renderElements(surface, view, model.store, path);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The median of several runs (after one warm-up run that also builds the fast path's cache).
double medianMs(Renderer& renderer, const DrawingModel& model, const ViewTransform& view,
                Renderer::Path path, int runs, double* firstMs) {
    QImage image(kW, kH, QImage::Format_RGB32);
    const double first = renderMs(renderer, model, view, path, image);
    if (firstMs != nullptr) {
        *firstMs = first;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(renderMs(renderer, model, view, path, image));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The first paint after a drawing is loaded into a program that has painted before: the element
// cache is built anew, what a process prepares once is ready. Median of `runs`.
double reloadPaintMs(Renderer& renderer, const DrawingModel& model, const ViewTransform& view,
                     int runs) {
    QImage image(kW, kH, QImage::Format_RGB32);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        renderer.invalidateElementCache();
        times.push_back(renderMs(renderer, model, view, Renderer::Path::Fast, image));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The limit of a paint: one pass over the element records, plotting one pixel at the mapped
// first point of each visible element that falls inside `area`. Median of `runs`.
double limitMs(const ElementStore& store, const ViewTransform& v, QImage& image,
               const DeviceArea& area, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        uchar* bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (const Element& e : store.elements()) {
            if (e.layerField < 1) {
                continue;
            }
            const double x = (e.g[0] - v.worldOriginX) * v.scale + v.deviceOriginX + 1;
            const double y = v.deviceOriginY - (e.g[1] - v.worldOriginY) * v.scale;
            if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
                reinterpret_cast<std::uint32_t*>(
                    bits + static_cast<int>(y) * stride)[static_cast<int>(x)] = 0xFFFFFFFFu;
            }
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Draws only `area` of the view, as the window does for the strip a pan uncovers. Median of
// `runs` after one warm-up.
double stripMs(Renderer& renderer, const ElementStore& store, const ViewTransform& view,
               QImage& image, const DeviceArea& area, int runs) {
    std::vector<double> times;
    for (int r = 0; r <= runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter painter(&image);
            const QRect rect(area.left, area.top, area.right - area.left, area.bottom - area.top);
            painter.setClipRect(rect);
            painter.fillRect(rect, Qt::black);
            PainterSurface surface(painter, kW, kH);
            RenderRequest request;
            request.view = view;
            request.clip = area;
            renderer.render(surface, store, request);
        }
        if (r > 0) {
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// (f) Reading the drawing and its first whole paint, the element boxes made while it is read or
// in a pass afterwards, median of `runs`; beside them the limit of the boxes: one pass over the
// element array writing a box each.
void readAndFirstPaint(const std::string& path, const ViewTransform& whole, int runs) {
    std::printf("(f) reading and the first whole paint, 1920x1080\n");
    QImage image(kW, kH, QImage::Format_RGB32);
    for (const IntakeBoxes boxes : {IntakeBoxes::Left, IntakeBoxes::Kept}) {
        std::vector<double> reads, paints;
        for (int r = 0; r < runs; ++r) {
            DrawingModel model;
            model.store.observe(figureIntake(boxes)->fresh());
            const auto start = std::chrono::steady_clock::now();
            loadDrawing(model, path);
            applyLayerFlags(model);
            reads.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            Renderer renderer;
            paints.push_back(renderMs(renderer, model, whole, Renderer::Path::Fast, image));
        }
        std::sort(reads.begin(), reads.end());
        std::sort(paints.begin(), paints.end());
        const double read = reads[reads.size() / 2], paint = paints[paints.size() / 2];
        std::printf("  boxes %-22s read %7.2f ms   first paint %7.2f ms   together %7.2f ms\n",
                    boxes == IntakeBoxes::Kept ? "made while reading" : "made by the first paint",
                    read, paint, read + paint);
    }
    DrawingModel model;
    loadDrawing(model, path);
    std::vector<double> times;
    std::vector<ElementBox> out(model.store.elementCount());
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const Element* e = model.store.elementArray();
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = ElementBox{static_cast<float>(e[i].g[0]), static_cast<float>(e[i].g[1]),
                                static_cast<float>(e[i].g[2]), static_cast<float>(e[i].g[3])};
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    std::printf("  limit of the boxes     %7.2f ms  (one pass over the elements, a box each)\n",
                times[times.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    char repeatCase = 0;
    int repeatCount = 0;
    int argi = 1;
    std::string largePath;
    if (argc > 3 && std::string(argv[1]) == "--repeat") {
        repeatCase = argv[2][0];
        repeatCount = std::max(1, std::atoi(argv[3]));
        argi = 4;
    } else if (argc > 1 && std::string(argv[1]).rfind("--large", 0) == 0) {
        const std::string option = argv[1];
        largePath = option.size() > 8 && option[7] == '='
                        ? option.substr(8)
                        : planora::bench::benchDrawingPath(4'000'000);
        argi = 2;
    }
    const std::string path = argc > argi ? argv[argi] : planora::bench::benchDrawingPath();
    DrawingModel model;
    model.store.observe(figureIntake()->fresh());  // read as the program reads it
    if (loadDrawing(model, path) == 0) {
        std::fprintf(stderr, "Einlesefehler: %s (%s)\n", model.lastLoadError.c_str(), path.c_str());
        return 1;
    }
    applyLayerFlags(model);
    std::printf("%s: %zu elements\n", path.c_str(), model.store.elementCount());

    View view;
    view.zoomAll(kW, kH, model.store);
    const ViewTransform whole = view.currentView();
    // 10 % of the width and height about the middle: 1 % of the area.
    view.zoomToDeviceRect(kW, kH, kW * 45 / 100, kH * 45 / 100, kW * 55 / 100, kH * 55 / 100);
    const ViewTransform detail = view.currentView();

    if (repeatCase == 't') {
        View small;
        small.zoomAll(122, 97, model.store);
        QImage image(122, 97, QImage::Format_RGB32);
        for (int i = 0; i < repeatCount; ++i) {
            Renderer fresh;
            image.fill(Qt::black);
            const auto start = std::chrono::steady_clock::now();
            {
                QPainter painter(&image);
                PainterSurface surface(painter, image.width(), image.height());
                fresh.renderElements(surface, small.currentView(), model.store);
            }
            std::printf("%.2f ms\n", std::chrono::duration<double, std::milli>(
                                         std::chrono::steady_clock::now() - start)
                                         .count());
        }
        return 0;
    }
    if (repeatCase != 0) {
        Renderer renderer;
        QImage image(kW, kH, QImage::Format_RGB32);
        for (int i = 0; i < repeatCount; ++i) {
            if (repeatCase == 'f') {
                renderer.invalidateElementCache();
            }
            std::printf("%.2f ms\n", renderMs(renderer, model, repeatCase == 'b' ? detail : whole,
                                              Renderer::Path::Fast, image));
        }
        return 0;
    }

    struct Case {
        const char* name;
        ViewTransform view;
        double goalMs;
    };
    const Case cases[] = {{"(a) whole drawing, 1920x1080", whole, 16.0},
                          {"(b) 1 % of the area, 1920x1080", detail, 8.0}};
    bool allMet = true;
    for (const Case& c : cases) {
        Renderer plain, fast;
        const double plainMs =
            medianMs(plain, model, c.view, Renderer::Path::ElementByElement, 3, nullptr);
        double firstMs = 0.0;
        const double fastMs = medianMs(fast, model, c.view, Renderer::Path::Fast, 9, &firstMs);
        const double reloadMs = reloadPaintMs(fast, model, c.view, 5);
        QImage image(kW, kH, QImage::Format_RGB32);
        const double limit = limitMs(model.store, c.view, image, DeviceArea{0, 0, kW, kH}, 9);
        const bool met = fastMs <= c.goalMs;
        allMet = allMet && met;
        std::printf(
            "%s\n  element by element %9.2f ms\n  fast path          %9.2f ms"
            "  (first paint of the process, with building the element cache: %.2f ms)\n"
            "  first paint after a load (element cache built anew) %9.2f ms   goal <= 60 ms: %s\n"
            "  limit              %9.2f ms  (one pass, one pixel per element)\n"
            "  ratio              %9.2f x element by element / fast, %.2f x fast / limit,"
            " first paint %.2f x limit   goal <= %.0f ms: %s\n",
            c.name, plainMs, fastMs, firstMs, reloadMs, reloadMs <= 60.0 ? "met" : "NOT met", limit,
            plainMs / fastMs, fastMs / limit, firstMs / limit, c.goalMs, met ? "met" : "NOT met");
    }

    // (e) The 1 % view at four times the elements: the time should grow with the elements the
    // view shows, not with all of them. Over the same area, the view shows four times as many;
    // spread over four times the area (the density of the million), the same world window shows
    // as many as in (b).
    if (!largePath.empty()) {
        // The elements a view shows, counted the way the limit row plots them.
        auto shown = [](const ElementStore& store, const ViewTransform& v) {
            std::size_t count = 0;
            for (const Element& e : store.elements()) {
                const double x = (e.g[0] - v.worldOriginX) * v.scale + v.deviceOriginX + 1;
                const double y = v.deviceOriginY - (e.g[1] - v.worldOriginY) * v.scale;
                count += e.layerField >= 1 && x >= 0 && x < kW && y >= 0 && y < kH;
            }
            return count;
        };
        Renderer small;
        const double smallMs = medianMs(small, model, detail, Renderer::Path::Fast, 9, nullptr);
        const std::size_t smallShown = shown(model.store, detail);
        const struct {
            const char* name;
            std::string path;
            bool sameWindow;  // the world window of (b) rather than 1 % of this drawing
        } larges[] = {
            {"same area", largePath, false},
            {"spread, same density", planora::bench::benchDrawingPath(4'000'000, true), true}};
        for (const auto& l : larges) {
            DrawingModel large;
            large.store.observe(figureIntake()->fresh());
            if (loadDrawing(large, l.path) == 0) {
                std::fprintf(stderr, "Einlesefehler: %s (%s)\n", large.lastLoadError.c_str(),
                             l.path.c_str());
                return 1;
            }
            applyLayerFlags(large);
            View largeView;
            largeView.zoomAll(kW, kH, large.store);
            largeView.zoomToDeviceRect(kW, kH, kW * 45 / 100, kH * 45 / 100, kW * 55 / 100,
                                       kH * 55 / 100);
            const ViewTransform largeDetail = l.sameWindow ? detail : largeView.currentView();
            Renderer big;
            const double bigMs =
                medianMs(big, large, largeDetail, Renderer::Path::Fast, 9, nullptr);
            const std::size_t bigShown = shown(large.store, largeDetail);
            const double perShown = (bigMs / bigShown) / (smallMs / smallShown);
            std::printf(
                "(e) %s: %zu -> %zu elements (%zu -> %zu in the view)\n"
                "  fast path %9.2f -> %9.2f ms   growth %.2f x, elements in the view %.2f x, all "
                "elements %.2f x, time per element in the view %.2f x",
                l.name, model.store.elementCount(), large.store.elementCount(), smallShown,
                bigShown, smallMs, bigMs, bigMs / smallMs,
                static_cast<double>(bigShown) / smallShown,
                static_cast<double>(large.store.elementCount()) / model.store.elementCount(),
                perShown);
            if (l.sameWindow) {
                const bool met = bigMs <= 6.0;
                allMet = allMet && met;
                std::printf("   goal <= 6 ms: %s\n", met ? "met" : "NOT met");
            } else {
                std::printf("\n");
            }
        }
    }

    // (c) Pan strips of 16 pixels at each edge of the whole view.
    constexpr int kStrip = 16;
    const struct {
        const char* name;
        DeviceArea area;
    } strips[] = {{"top", {0, 0, kW, kStrip}},
                  {"bottom", {0, kH - kStrip, kW, kH}},
                  {"left", {0, 0, kStrip, kH}},
                  {"right", {kW - kStrip, 0, kW, kH}}};
    constexpr double kStripGoalMs = 5.0;
    std::printf("(c) pan strips of %d pixels, whole drawing, 1920x1080 (goal <= %.0f ms)\n", kStrip,
                kStripGoalMs);
    Renderer panRenderer;
    QImage panImage(kW, kH, QImage::Format_RGB32);
    renderMs(panRenderer, model, whole, Renderer::Path::Fast, panImage);  // builds the cache
    for (const auto& strip : strips) {
        const double ms = stripMs(panRenderer, model.store, whole, panImage, strip.area, 9);
        const double limit = limitMs(model.store, whole, panImage, strip.area, 9);
        const bool met = ms <= kStripGoalMs;
        allMet = allMet && met;
        std::printf("  %-6s  strip %7.2f ms   limit %7.2f ms   ratio %6.2f x   %s\n", strip.name,
                    ms, limit, ms / limit, met ? "met" : "NOT met");
    }

    // (d) PNG of the whole drawing at 1920 x 1080: Qt's writer as used before, Qt's at its
    // fastest setting (the limit of an encoder that keeps three bytes per pixel), and ours.
    {
        QImage picture(kW, kH, QImage::Format_RGB32);
        renderMs(panRenderer, model, whole, Renderer::Path::Fast, picture);
        auto encode = [&](int which, qint64& size) {
            std::vector<double> times;
            for (int r = 0; r < 5; ++r) {
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                const auto start = std::chrono::steady_clock::now();
                if (which == 0) {
                    picture.save(&buffer, "PNG");
                } else if (which == 1) {
                    picture.save(&buffer, "PNG", 100);  // quality 100: fastest compression
                } else {
                    writePng(buffer, picture);
                }
                times.push_back(std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
                size = buffer.size();
            }
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        qint64 qtSize = 0, fastestSize = 0, ourSize = 0;
        const double qtMs = encode(0, qtSize);
        const double fastestMs = encode(1, fastestSize);
        const double ourMs = encode(2, ourSize);
        const bool met = ourMs <= 60.0 && ourSize * 2 <= qtSize * 3;
        allMet = allMet && met;
        std::printf(
            "(d) PNG of the whole drawing, 1920x1080\n"
            "  Qt's writer            %8.2f ms  %9lld bytes\n"
            "  limit: Qt fastest      %8.2f ms  %9lld bytes\n"
            "  this program's writer  %8.2f ms  %9lld bytes   %.2f x Qt's time, %.2f x its size,"
            " %.2f x the limit's time   goal <= 60 ms at <= 1.5 x the size: %s\n",
            qtMs, static_cast<long long>(qtSize), fastestMs, static_cast<long long>(fastestSize),
            ourMs, static_cast<long long>(ourSize), ourMs / qtMs,
            static_cast<double>(ourSize) / qtSize, ourMs / fastestMs, met ? "met" : "NOT met");
    }
    readAndFirstPaint(path, whole, 7);
    return allMet ? 0 : 3;
}
