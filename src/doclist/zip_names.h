// Small helpers the zip packing, unpacking and temporary folders share.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "text_encoding.h"

namespace planora::zipnames {

// A file name as it is shown in a message.
inline std::string shown(const std::string& name) {
    return printableFileName(name);
}

// A folder itself, not a link to one.
inline bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

inline bool endsWithNoCase(const std::string& text, const std::string& ending) {
    if (text.size() < ending.size()) {
        return false;
    }
    return std::equal(ending.begin(), ending.end(), text.end() - static_cast<long>(ending.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

}  // namespace planora::zipnames
