// planora-cli compare: the differences between two revisions of a drawing, as text or JSON.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace planora {

int runCompareCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace planora
