// "planora-cli print": a drawing printed to scale on a CUPS queue, on as many sheets as the scale
// needs; and "planora-cli export … -o plan.pdf" with the same options, the sheets written to a
// PDF file instead.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// `args` are the words after "print". Returns 0 when printed, 1 when the drawing could not be
// read or the queue refused the job, 2 for wrong usage and options that give no print (unknown
// queue, bad scale, paper smaller than its margins, too many sheets).
int runPrintCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Whether the export's arguments ask for sheets to scale (--scale, --pages, --overlap,
// --landscape, --grey, --margin, --title, …), which runScaledExport then writes.
bool isScaledExport(const std::vector<std::string>& args);
int runScaledExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
