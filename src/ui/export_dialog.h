// "Exportieren ...": writes the current drawing, with the view's layers and colours, as DXF, PDF,
// SVG or PNG to a file the user picks.
#pragma once

#include "export_options.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace planora {

struct ViewerState;

// The file dialog's answer: the path as typed or picked, and the filter selected.
struct ExportFileChoice {
    QString path;  // empty when the user cancelled
    QString filter;
};

// What the export asks and shows; every empty member does it with a standard dialog.
struct ExportHooks {
    // The save dialog, starting at `proposed` with `selected` among `filters`.
    std::function<ExportFileChoice(const QString& proposed, const QStringList& filters,
                                   const QString& selected)>
        chooseFile;
    // The paper of a PDF: an index into `labels`, nothing when cancelled.
    std::function<std::optional<int>(const QStringList& labels)> choosePaper;
    // What a DXF's coordinates mean: an index into `labels` (real-world millimetres first, then
    // paper centimetres), nothing when cancelled.
    std::function<std::optional<int>(const QStringList& labels)> chooseUnits;
    std::function<void(QMessageBox::Icon icon, const QString& caption, const QString& text)>
        message;
    // Whether to go on with this target; false writes nothing.
    std::function<bool(const QString& target)> confirmTarget;
};

// The file and format of a choice: a typed extension of a known format chooses that format,
// whatever filter is selected; a name without one gets the selected filter's extension.
struct ExportTarget {
    QString path;
    ExportFormat format = ExportFormat::Dxf;
};
ExportTarget exportTargetFor(const QString& typed, const QString& selectedFilter);

// Asks for the file (and, for PDF, the paper and whether to print at true scale; for DXF, real
// units at `scaleDenominator`, the scale chosen in the scale menu (0: the drawing's first), or
// paper centimetres) and writes it. The dialog proposes the drawing's name with ".dxf" in
// `startFolder`. Failures are shown as messages. Returns the file written, nothing when none was.
std::optional<QString> exportWithDialog(ViewerState& state, QWidget* parent,
                                        const QString& startFolder, ExportHooks hooks,
                                        int scaleDenominator = 0);

}  // namespace planora
