// Output obeys the rule memory obeys: a file written from a drawing may grow to at most 64 times
// the drawing file plus 64 MB. A run that would pass it is refused before anything is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "drawing_model.h"
#include "export_options.h"

namespace planora {

// The most bytes an output of a drawing file of `inputBytes` may take.
std::uint64_t outputLimit(std::uint64_t inputBytes);

// How many bytes the exact output of the drawing comes to, worked out from its figures without
// writing them (close to what the writers write; never below it by more than a few per cent).
std::uint64_t estimatedOutputBytes(const DrawingModel& model, ExportFormat format);

// A German message when the output would pass the limit, none when it may be written. The size
// of the input is the options' or that of the drawing's file.
std::optional<std::string> outputSizeProblem(const DrawingModel& model,
                                             const ExportOptions& options);

}  // namespace planora
