// Where the program's outputs go. Every output dialog (the export, the saved list, "Zip-Datei
// entpacken") starts in the folder last used for that output, remembered in the settings, or else
// beside the zip file or drawing it is about; never inside a "zpt…" folder, where zip files are
// unpacked and which is removed when the program ends. The list is never saved over a file that
// is not an archive or a zip file.
#pragma once

#include <QString>

#include <optional>

#include "file_filters.h"

namespace planora {

class SettingsStore;

enum class OutputKind { Export, List, Unzip };

// The settings value that remembers the last folder of an output.
const char* lastFolderValue(OutputKind kind);

// Whether `path` is a "zpt…" folder directly below `tempRoot` (the system's temporary folder), or
// lies inside one. Links in the existing part of the path are followed.
bool isInZipTempFolder(const QString& path, const QString& tempRoot);
// The same below the system's temporary folder ($TMPDIR, else /tmp).
bool isInZipTempFolder(const QString& path);

// The folder an output dialog starts in: `remembered` when that folder still exists and is no
// "zpt…" folder, else `fallback` on the same terms, else the home folder.
QString outputStartFolder(const std::optional<QString>& remembered, const QString& fallback);

// The folder part of a path ("" for a bare name).
QString folderOfPath(const QString& path);

// The dialog's first proposal: the file name of `initialFile` in `folder` (initialFile itself
// when no folder is given).
QString proposedOutputPath(const DialogSetup& setup);

// The warning for an output chosen inside a "zpt…" folder.
QString zipTempTargetQuestion(const QString& path);
inline constexpr char kZipTempTargetCaption[] = "Planora - Achtung";

// Why the list must not be written to `path`, or nothing: an existing file is only replaced
// when its content is an archive or a zip file (or it is empty); a drawing, or any other file,
// is kept whatever its name.
std::optional<QString> listTargetRefusal(const QString& path);

// "Zip-Datei entpacken": the entry's own name with ".akt", the drawing filter selected.
DialogSetup unzipDialogSetup(const QString& entryFileName, const QString& folder);
// The name chosen in that dialog: ".akt" added when it was typed without extension.
QString unzipTargetPath(const QString& chosen);

// The settings side: the remembered folder of each output.
class OutputFolders {
  public:
    explicit OutputFolders(SettingsStore& store) : store_(store) {}
    QString startFolder(OutputKind kind, const QString& fallback) const;
    // Remembers the folder of a chosen target.
    void remember(OutputKind kind, const QString& chosenPath);

  private:
    SettingsStore& store_;
};

}  // namespace planora
