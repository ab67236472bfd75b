// Times the print preview ("Drucken mit Maßstab", offscreen, 1400 x 900) on a large drawing on
// A4: the first picture of the whole drawing fitted to the page (element boxes not yet built, as
// after a load that was never drawn), a scale change to 1:10000 (about 20 sheets for the
// benchmark drawing, which at 1:100 would need 200,000), a drag of 60 pointer moves with the
// preview painted after each (what a frame costs while the drawing follows the pointer), and,
// with the element boxes the window keeps once it has drawn, a part of the drawing at 1:100
// (about 20 sheets) and the whole drawing fitted.
//
//   planora_print_preview_bench [FILE]   (FILE defaults to the 1,000,000-element benchmark
//                                         drawing in the temp folder, written when missing)
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench_drawing.h"
#include "element_cache.h"
#include "element_intake.h"
#include "open_drawing.h"
#include "painter_surface.h"
#include "preview_canvas.h"
#include "print_preview_dialog.h"
#include "viewer_state.h"

using namespace planora;

namespace {

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

PrintPreviewServices benchServices() {
    PrintPreviewServices s;
    s.queues = [] {
        PrintQueue q;
        q.name = q.description = QStringLiteral("Bench");
        q.isDefault = true;
        q.papers = {{QStringLiteral("A4"), 210, 297}};
        return std::vector{q};
    };
    return s;
}

double firstPicture(const PrintPreviewSource& source) {
    const auto start = std::chrono::steady_clock::now();
    PrintPreviewDialog dialog(source, benchServices());
    dialog.resize(1400, 900);
    dialog.show();
    QApplication::processEvents();
    dialog.finishPicture();
    dialog.canvas()->repaint();
    return msSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    const std::string path = argc > 1 ? argv[1] : bench::benchDrawingPath();
    OpenResult opened = openDrawing(path, figureOpenOptions());
    if (!opened.ok()) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), opened.error.c_str());
        return 1;
    }
    QueueMemory memory;
    memory.scale = QStringLiteral("auf Seite einpassen");
    saveQueueMemory(QStringLiteral("Bench"), memory);
    ViewerState state;
    installDrawing(state, std::move(*opened.model));
    PrintPreviewSource source;
    source.model = &state.drawing;
    source.renderer = &state.renderer;
    drawingExtents(state.drawing.store, source.wholeDrawing);
    source.fileName = QStringLiteral("bench.akt");
    std::printf("%zu elements\n", state.drawing.store.elementCount());
    std::printf("first picture, element boxes to be built: %.0f ms\n", firstPicture(source));

    PrintPreviewDialog dialog(source, benchServices());
    dialog.resize(1400, 900);
    dialog.show();
    QApplication::processEvents();
    dialog.finishPicture();
    std::printf("preview fitted to the page: %s\n", dialog.statusText().toStdString().c_str());
    auto start = std::chrono::steady_clock::now();
    for (QComboBox* c : dialog.findChildren<QComboBox*>()) {
        if (c->isEditable()) {
            c->setEditText(QStringLiteral("1:10000"));
            emit c->lineEdit()->editingFinished();
        }
    }
    dialog.finishPicture();
    dialog.canvas()->repaint();
    std::printf("scale 1:10000 to its picture: %.0f ms (%s)\n", msSince(start),
                dialog.statusText().toStdString().c_str());

    PreviewCanvas* canvas = dialog.canvas();
    const QPoint at(canvas->width() / 2, canvas->height() / 2);
    mouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
    double longest = 0, total = 0;
    for (int i = 1; i <= 60; ++i) {
        start = std::chrono::steady_clock::now();
        mouse(canvas, QEvent::MouseMove, at + QPoint(3 * i, 2 * i), Qt::LeftButton);
        canvas->repaint();
        const double ms = msSince(start);
        longest = std::max(longest, ms);
        total += ms;
    }
    std::printf("drag: 60 moves, %.1f ms per move and paint on average, %.1f ms at most\n",
                total / 60, longest);
    start = std::chrono::steady_clock::now();
    mouse(canvas, QEvent::MouseButtonRelease, at + QPoint(180, 120), Qt::NoButton);
    dialog.finishPicture();
    canvas->repaint();
    std::printf("release to the exact picture: %.0f ms (%s)\n", msSince(start),
                dialog.statusText().toStdString().c_str());
    // The window has drawn the drawing once: its renderer keeps the element boxes.
    QImage view(1920, 1080, QImage::Format_RGB32);
    {
        QPainter painter(&view);
        PainterSurface surface(painter, view.width(), view.height());
        RenderRequest request;
        request.view = squareThumbnailView(state.drawing.store, 1080, 0);
        state.renderer.render(surface, state.drawing.store, request);
    }
    if (const auto boxes = state.renderer.elementCache()) {
        boxes->prepareQueries();  // as the window does after its first picture
    }
    // At 1:100 the benchmark drawing would need some 200,000 sheets; a part of it as the window
    // may frame it, about 20 A4 sheets at 1:100, is what is printed to scale.
    {
        const GeometryBox& all = source.wholeDrawing;
        const double cx = (all.xmin + all.xmax) / 2, cy = (all.ymin + all.ymax) / 2;
        PrintPreviewSource part = source;
        part.currentView = GeometryBox{cx - 40, cy - 60, cx + 40, cy + 60};
        QueueMemory asDrawn;
        saveQueueMemory(QStringLiteral("Bench"), asDrawn);
        PrintPreviewDialog view(part, benchServices());
        view.resize(1400, 900);
        view.show();
        QApplication::processEvents();
        start = std::chrono::steady_clock::now();
        for (QComboBox* c : view.findChildren<QComboBox*>()) {
            if (c->findText(QStringLiteral("Aktuelle Ansicht")) >= 0) {
                c->setCurrentIndex(1);
                emit c->activated(1);
            }
        }
        view.finishPicture();
        view.canvas()->repaint();
        std::printf("current view at 1:100 to its picture: %.0f ms (%s)\n", msSince(start),
                    view.statusText().toStdString().c_str());
    }
    saveQueueMemory(QStringLiteral("Bench"), memory);  // fitted to the page again
    std::printf("first picture, element boxes from the view: %.0f ms\n", firstPicture(source));
    return 0;
}
