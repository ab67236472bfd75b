// The drawing's picture for the print preview, drawn by the raster renderer on a thread of its
// own, so that the preview stays responsive on drawings of a million elements: the window asks
// for a picture and goes on showing the previous one (moved or scaled) until it arrives. A newer
// request replaces one that has not started yet.
#pragma once

#include <QImage>
#include <QObject>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "drawing_model.h"
#include "renderer.h"

namespace planora {

class ElementCache;

// How the pens come out in the preview (as on paper).
enum class PreviewColours { Colour, Grey, Black };

// One picture: the box `area` of the drawing on an image of `width` x `height` pixels.
struct PreviewPictureRequest {
    GeometryBox area;
    int width = 0;
    int height = 0;
    PreviewColours colours = PreviewColours::Colour;

    bool operator==(const PreviewPictureRequest& o) const {
        return area.xmin == o.area.xmin && area.ymin == o.area.ymin && area.xmax == o.area.xmax &&
               area.ymax == o.area.ymax && width == o.width && height == o.height &&
               colours == o.colours;
    }
};

class PreviewPictureWorker final : public QObject {
    Q_OBJECT

  public:
    // Draws `store` with the pens, palette and element boxes of `viewRenderer` as they are now.
    // The store must stay unchanged until the worker is destroyed (the preview is modal).
    PreviewPictureWorker(const ElementStore& store, const Renderer& viewRenderer,
                         QObject* parent = nullptr);
    ~PreviewPictureWorker() override;

    void request(const PreviewPictureRequest& request);
    // Waits until the pictures asked for are drawn and delivered (tests, benchmarks).
    void waitIdle();

  signals:
    void pictureReady(const planora::PreviewPictureRequest& request, const QImage& picture);

  private:
    void run();
    QImage draw(Renderer& renderer, const PreviewPictureRequest& request) const;

    const ElementStore& store_;
    std::array<std::int32_t, Renderer::kPenCount - 1> pens_{};
    std::vector<std::uint32_t> palette_;
    std::shared_ptr<const ElementCache> boxes_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<PreviewPictureRequest> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// A picture of the drawing as the preview shows it on paper, drawn right here (the worker's
// drawing, for a caller that wants the pixels at once).
QImage drawPreviewPicture(const ElementStore& store, Renderer& renderer,
                          const PreviewPictureRequest& request);

}  // namespace planora
