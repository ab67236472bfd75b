/*
 * Appends JSON number and string literals to an output string. Numbers go through std::to_chars in
 * its shortest form that reads back to the same double. Strings are copied in runs of bytes that
 * need no escape, and only quotes, backslashes and bytes below 0x20 are escaped.
 */
#include "json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace planora {

void appendJsonNumber(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // v == 0 holds for both zeros, so only signbit tells -0.0 apart from 0.0.
    if (v == 0 && std::signbit(v)) {
        out += "-0.0";  // "-0" would read back as the integer 0
        return;
    }
    char buffer[32];
    // 32 chars are enough, because the shortest form of any double is at most 24 chars.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

void appendJsonString(std::string& out, std::string_view utf8) {
    out.push_back('"');
    std::size_t plain = 0;  // start of the run of bytes that need no escape
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes 0x80 and above pass through as they are, so multi-byte UTF-8 sequences are copied
        // unchanged.
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.append(utf8.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
        }
    }
    out.append(utf8.substr(plain));
    out.push_back('"');
}

}  // namespace planora
