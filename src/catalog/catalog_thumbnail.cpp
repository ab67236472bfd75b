#include "catalog_thumbnail.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "painter_surface.h"
#include "renderer.h"
#include "view_transform.h"

namespace planora {

namespace {

constexpr int kMargin = 2;

// The whole drawing fitted into the square and centred, as planora-cli thumbnail does.
ViewTransform fittedView(const ElementStore& store, int size) {
    View view;
    WorldBox box;
    if (drawingExtents(store, box) == 0) {
        return view.currentView();
    }
    double w = box.xmax - box.xmin;
    double h = box.ymax - box.ymin;
    if (!(w > 0.0) || !(h > 0.0)) {
        const double side = std::max({w, h, 1.0});
        const double cx = (box.xmin + box.xmax) / 2.0;
        const double cy = (box.ymin + box.ymax) / 2.0;
        box = WorldBox{cx - side / 2.0, cy - side / 2.0, cx + side / 2.0, cy + side / 2.0};
        w = side;
    }
    const int inner = std::max(1, size - 2 * kMargin);
    if (!view.fitBox(inner, inner, box)) {
        return view.currentView();
    }
    ViewTransform t = view.currentView();
    const int wp = truncToPixel(w * t.scale);
    t.deviceOriginX = kMargin + std::max(0, (inner - wp) / 2);
    t.deviceOriginY += kMargin;
    return t;
}

}  // namespace

QByteArray catalogThumbnailPng(const ElementStore& store, int size) {
    QImage image(size, size, QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    {
        QPainter painter(&image);
        PainterSurface surface(painter, size, size);
        surface.setDirectPixels(true);
        Renderer renderer;
        renderer.render(surface, store, RenderRequest{fittedView(store, size), true, 0x00FFFFFFu});
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

}  // namespace planora
