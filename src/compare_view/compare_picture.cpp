/*
 * Sets a renderer to the comparison colours and writes a comparison picture to a file.
 * writeComparison rejects any format but PNG, SVG and PDF. Otherwise it builds the comparison
 * drawing with the picture's group visibility and legend, and prepares a renderer with
 * useCompareColours and the picture's background. It then hands both to exportDrawing. Running out
 * of memory becomes an error that names the path.
 */
#include "compare_picture.h"

#include <array>
#include <new>

namespace planora {

void useCompareColours(Renderer& renderer) {
    // Colour number k is pen k + 1's; pens beyond take colour 0, the grey of the unchanged.
    std::array<std::int32_t, kCompareGroups> pens{};
    for (std::size_t k = 0; k < pens.size(); ++k) {
        pens[k] = static_cast<std::int32_t>(k);
    }
    renderer.setPenTable(pens);
    renderer.setColourPalette(compareColours());
    renderer.setAreaColouring(AreaColouring::ByPen);
    renderer.setBlackOutput(false);
}

bool comparisonFormat(ExportFormat format) {
    return format == ExportFormat::Png || format == ExportFormat::Svg ||
           format == ExportFormat::Pdf;
}

ExportResult writeComparison(const ComparisonPicture& picture, const std::string& path,
                             ExportOptions options) {
    ExportResult result;
    // A rejected format returns before anything is built, so the error text is the only part of
    // the result that is set.
    if (!comparisonFormat(options.format)) {
        result.error = "Ein Vergleich lässt sich nur als PNG, SVG oder PDF ausgeben.";
        return result;
    }
    try {
        // The three drawing and result pointers in the picture are dereferenced as they are, so
        // all of them must be set before the call.
        const ComparisonDrawing drawing =
            buildComparisonDrawing(*picture.oldDrawing, *picture.newDrawing, *picture.result,
                                   picture.visibility, &picture.legend);
        Renderer renderer;
        useCompareColours(renderer);
        renderer.setBackgroundColour(picture.background);
        // The options carry the same background as the renderer, so the exported file's paper
        // matches the colour the drawing was rendered on.
        options.background = picture.background;
        return exportDrawing(drawing.model, renderer, path, options);
    } catch (const std::bad_alloc&) {
        result.error = outOfMemoryMessage(path);
    }
    return result;
}

}  // namespace planora
