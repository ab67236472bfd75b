// Pieces of JSON text for the command line's --json outputs.
#pragma once

#include <string>
#include <string_view>

namespace planora {

// A number that reads back to the same double; values JSON cannot hold (NaN, infinities) as null.
void appendJsonNumber(std::string& out, double v);
// A JSON string of UTF-8 text, with control characters, quotes and backslashes escaped.
void appendJsonString(std::string& out, std::string_view utf8);

}  // namespace planora
