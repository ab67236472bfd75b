// planora-cli find, inspect, area and rooms: finding texts and measuring elements, closed regions
// and rooms from the command line, as text, JSON or (rooms) CSV.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace planora {

int runFindCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runInspectCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runAreaCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runRoomsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace planora
