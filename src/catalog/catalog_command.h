// "planora-cli catalog": fills and searches the drawing catalogue.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace planora {

// Returns the exit status: 0 done, 1 a problem with the catalogue or with files (said on err),
// 2 wrong call or query, 4 nothing found, 130 stopped by Ctrl+C.
int runCatalogCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace planora
