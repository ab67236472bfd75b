/*
 * Draws a box of the drawing into a preview image, either at once or on a worker thread.
 * drawPreviewPicture maps the requested world box onto a white image, renders the store into it
 * and converts the result to grey when asked. PreviewPictureWorker copies the view renderer's
 * pens, palette and a matching element cache, starts its thread on the first request and returns
 * each picture through pictureReady, queued to the worker object's thread. mutex_ guards pending_,
 * busy_ and stopping_, and only the newest request that has not started is kept.
 */
#include "preview_picture.h"

#include <QMetaObject>
#include <QPainter>

#include <algorithm>

#include "element_cache.h"
#include "painter_surface.h"

namespace planora {

namespace {

constexpr std::uint32_t kWhitePaper = 0x00FFFFFF;

}  // namespace

QImage drawPreviewPicture(const ElementStore& store, Renderer& renderer,
                          const PreviewPictureRequest& r) {
    // A size of zero or less is raised to 1 pixel, so the image is never null.
    QImage picture(std::max(1, r.width), std::max(1, r.height), QImage::Format_RGB32);
    picture.fill(Qt::white);
    const double w = r.area.xmax - r.area.xmin, h = r.area.ymax - r.area.ymin;
    // The plain white image is returned only when both extents are zero or less (or NaN); a box
    // with one extent still draws, scaled by the other.
    if (!(w > 0.0) && !(h > 0.0)) {
        return picture;
    }
    RenderRequest request;
    // An extent of zero or less contributes 1e300, so min picks the other axis: w=0, h=10, height
    // 500 gives scale 50.
    request.view.scale =
        std::min(w > 0 ? picture.width() / w : 1e300, h > 0 ? picture.height() / h : 1e300);
    request.view.worldOriginX = r.area.xmin;
    // ymax is the world origin, so the top edge of the box lands on the top row of the image.
    request.view.worldOriginY = r.area.ymax;
    request.view.deviceOriginX = -1;  // the drawing's extra pixel in x
    request.blackOutput = r.colours == PreviewColours::Black;
    request.background = kWhitePaper;
    renderer.setBackgroundColour(kWhitePaper);
    {
        // The painter lives in its own scope so it is destroyed before the image is converted or
        // returned.
        QPainter painter(&picture);
        PainterSurface surface(painter, picture.width(), picture.height());
        renderer.render(surface, store, request);
    }
    if (r.colours == PreviewColours::Grey) {
        picture = picture.convertToFormat(QImage::Format_Grayscale8)
                      .convertToFormat(QImage::Format_RGB32);
    }
    return picture;
}

PreviewPictureWorker::PreviewPictureWorker(const ElementStore& store, const Renderer& viewRenderer,
                                           QObject* parent)
    : QObject(parent), store_(store), palette_(viewRenderer.palette()) {
    const auto& pens = viewRenderer.penTable();
    // pens_ holds kPenCount-1 entries, so pen 0 of the view's table is skipped and the table is
    // shifted down by one.
    std::copy(pens.begin() + 1, pens.end(), pens_.begin());
    const auto boxes = viewRenderer.elementCache();
    // The view's cache is shared only when it matches this store; otherwise the worker's renderer
    // works without it.
    if (boxes && boxes->matches(store)) {
        boxes_ = boxes;
    }
}

PreviewPictureWorker::~PreviewPictureWorker() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock before notify, so run's wait predicate sees it and the
        // thread ends before join.
        stopping_ = true;
        pending_.reset();
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PreviewPictureWorker::request(const PreviewPictureRequest& request) {
    {
        std::lock_guard lock(mutex_);
        // A request that has not started yet is overwritten, so only the newest one is drawn.
        pending_ = request;
    }
    if (!thread_.joinable()) {
        // The thread starts lazily on the first request.
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void PreviewPictureWorker::waitIdle() {
    std::unique_lock lock(mutex_);
    // Returns at once when nothing is pending and nothing is being drawn.
    idle_.wait(lock, [this] { return !busy_ && !pending_; });
}

void PreviewPictureWorker::run() {
    // A renderer of its own; the view's element boxes (read-only) spare building them again.
    Renderer renderer;
    renderer.setPenTable(pens_);
    renderer.setColourPalette(palette_);
    if (boxes_) {
        renderer.adoptElementCache(boxes_);
    }
    for (;;) {
        PreviewPictureRequest job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
            // A request that is still pending at shutdown is dropped.
            if (stopping_) {
                return;
            }
            job = *pending_;
            pending_.reset();
            busy_ = true;
        }
        // Drawn outside the lock so that request() can queue a newer job meanwhile.
        QImage picture = drawPreviewPicture(store_, renderer, job);
        // The picture is posted before busy_ is cleared, so a caller of waitIdle that then
        // processes events receives it.
        QMetaObject::invokeMethod(
            this, [this, job, picture = std::move(picture)] { emit pictureReady(job, picture); },
            Qt::QueuedConnection);
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace planora
