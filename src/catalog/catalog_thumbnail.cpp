/*
 * Renders a drawing's store into a square RGB32 image through the common renderer and encodes it
 * as PNG bytes, returning an empty array when the image cannot be allocated or encoded.
 */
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
        renderer.render(surface, store,
                        RenderRequest{squareThumbnailView(store, size, kMargin), true, 0x00FFFFFFu});
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return {};
    }
    return bytes;
}

}  // namespace planora
