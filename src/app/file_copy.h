// Copying a drawing out of a "zpt…" folder ("Zip-Datei entpacken").
#pragma once

#include <QString>

#include <optional>
#include <string>

namespace planora {

// Copies the regular file `source` to `target` through a temporary file beside the target, with
// the source's last-write time. The source itself and anything but a regular file are never
// overwritten. Returns why it failed, or nothing.
std::optional<QString> copyRegularFile(const std::string& source, const std::string& target);

}  // namespace planora
