/*
 * Loads a drawing into a fresh model, observed when an observer is given, then returns it with its
 * load warning, or reports cancellation or the load error.
 */
#include "open_drawing.h"

#include <utility>

#include "drawing_file.h"

namespace planora {

OpenResult openDrawing(const std::string& path, OpenOptions options) {
    OpenResult result;
    DrawingModel model;
    if (options.observer) {
        model.store.observe(options.observer->fresh());
    }
    const LoadHooks hooks{options.progress, options.cancel};
    if (loadDrawing(model, path, hooks) == 0) {
        // A zero result counts as cancelled only when the cancel flag is set, and then no error
        // message is returned.
        if (options.cancel != nullptr && options.cancel->load()) {
            result.cancelled = true;
            return result;
        }
        result.error = model.lastLoadError;
        return result;
    }
    if (options.hideSwitchedOffLayers) {
        applyLayerFlags(model);
    }
    result.warning = model.loadWarning();
    result.model = std::move(model);
    return result;
}

}  // namespace planora
