/*
 * Decides which folder each output dialog starts in and whether a chosen target may be written.
 * For each output kind, a remembered folder is read from and written to the settings store. When
 * it is unusable, the code falls back to a given folder and then to the home folder. Folders
 * inside the temporary folders of unpacked zip files are never proposed or remembered. The file
 * also builds the warning for such a target, the refusal texts for a list target, and the setup
 * and target path of the unzip dialog.
 */
#include "output_places.h"

#include <QDir>
#include <QFileInfo>

#include "file_types.h"
#include "settings_store.h"

namespace planora {

namespace {

// mkdtemp's "zptXXXXXX".
bool isZipTempName(const QString& name) {
    // A name counts when it has exactly nine characters and begins with "zpt", as in "zptA1b2C3".
    return name.size() == 9 && name.startsWith(QLatin1String("zpt"));
}

bool startsInZipTempFolder(const QString& path, const QString& root) {
    // The added slash keeps a sibling such as "/tmpx/zptA1b2C3" from matching the root "/tmp". The
    // root itself also does not count as inside.
    if (root.isEmpty() || !path.startsWith(root + u'/')) {
        return false;
    }
    // Only the first path component below the root is tested, so deeper folders of a zip temp
    // folder also match.
    return isZipTempName(path.mid(root.size() + 1).section(u'/', 0, 0));
}

// The path with the links of its longest existing part resolved.
QString resolvedPath(const QString& path) {
    QString existing = path;
    QString rest;
    // Walks up to the nearest existing ancestor and collects the missing tail. For example,
    // "/tmp/zptA1b2C3/new/x.pdf", where only "/tmp/zptA1b2C3" exists, gives that folder plus the
    // tail "/new/x.pdf".
    while (!existing.isEmpty() && existing != QLatin1String("/") && !QFileInfo::exists(existing)) {
        rest = u'/' + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).path();
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    // When the ancestor cannot be resolved, the path is returned unchanged.
    return canonical.isEmpty() ? path : QDir::cleanPath(canonical + rest);
}

bool usableFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !isInZipTempFolder(folder);
}

}  // namespace

const char* lastFolderValue(OutputKind kind) {
    switch (kind) {
        case OutputKind::Export:
            return "lastExportFolder";
        case OutputKind::List:
            return "lastListFolder";
        case OutputKind::Unzip:
            return "lastUnzipFolder";
    }
    return "lastExportFolder";
}

bool isInZipTempFolder(const QString& path, const QString& tempRoot) {
    // Relative paths are taken against the current directory.
    const QString absolute = QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(path));
    const QString root = QDir::cleanPath(tempRoot);
    // The second test compares both sides with their links resolved, so a link into the temp root,
    // or a temp root reached through a link, still counts.
    return startsInZipTempFolder(absolute, root) ||
           startsInZipTempFolder(resolvedPath(absolute), resolvedPath(root));
}

bool isInZipTempFolder(const QString& path) {
    return isInZipTempFolder(path, QDir::tempPath());
}

QString outputStartFolder(const std::optional<QString>& remembered, const QString& fallback) {
    // The remembered folder is used only when it is an existing directory outside the zip temp
    // folders; otherwise the fallback gets the same test.
    if (remembered && usableFolder(*remembered)) {
        return *remembered;
    }
    return usableFolder(fallback) ? fallback : QDir::homePath();
}

QString folderOfPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a/b.pdf" gives "/a", "/b" gives "/", and "b" gives an empty string.
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString proposedOutputPath(const DialogSetup& setup) {
    if (setup.folder.isEmpty()) {
        return setup.initialFile;
    }
    // Only the file-name part of initialFile is joined to the folder. When initialFile ends in a
    // slash, only the folder is returned.
    const QString name = setup.initialFile.mid(setup.initialFile.lastIndexOf(u'/') + 1);
    return name.isEmpty() ? setup.folder : QDir(setup.folder).filePath(name);
}

QString zipTempTargetQuestion(const QString& path) {
    return QStringLiteral(
               "%1 liegt in einem temporären Ordner einer ausgepackten Zip-Datei.\n"
               "Dieser Ordner wird beim Beenden von Planora mit allem darin gelöscht.\n\n"
               "Trotzdem dort speichern?")
        .arg(path);
}

std::optional<QString> listTargetRefusal(const QString& path) {
    const QString keep = QStringLiteral("\nBitte wählen Sie für die Liste einen anderen Namen.");
    // A missing, empty, archive or zip file may be overwritten. Unreadable and other contents fall
    // through to the general refusal.
    switch (fileContent(path)) {
        case FileContent::Missing:
        case FileContent::Empty:
        case FileContent::Archive:
        case FileContent::Zip:
            return std::nullopt;
        case FileContent::NotRegular:
            return QStringLiteral("%1 ist keine reguläre Datei.").arg(path) + keep;
        case FileContent::Drawing:
            return QStringLiteral("%1 ist eine Zeichnung und wird nicht überschrieben.").arg(path) +
                   keep;
        case FileContent::Unreadable:
        case FileContent::Other:
            break;
    }
    return QStringLiteral("%1 ist weder eine Archiv- noch eine Zip-Datei und wird nicht "
                          "überschrieben.")
               .arg(path) +
           keep;
}

DialogSetup unzipDialogSetup(const QString& entryFileName, const QString& folder) {
    const auto filters = dialogFilters(DialogFilter::SaveWithDrawings);
    const QString name = entryFileName.mid(entryFileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Because the test is dot > 0, a name with a leading dot such as ".plan" stays whole, while
    // "plan.dwg" becomes "plan.akt".
    const QString base = dot > 0 ? name.left(dot) : name;
    return {qtFilterString(filters), filters.front().text, base + QStringLiteral(".akt"), folder};
}

QString unzipTargetPath(const QString& chosen) {
    return withDefaultSuffix(chosen, QStringLiteral("akt"));
}

QString OutputFolders::startFolder(OutputKind kind, const QString& fallback) const {
    return outputStartFolder(store_.readStringSetting(QString::fromUtf8(lastFolderValue(kind))),
                             fallback);
}

void OutputFolders::remember(OutputKind kind, const QString& chosenPath) {
    // When the chosen target lies in a zip temp folder, or has no folder part, the stored folder
    // stays as it was.
    const QString folder = folderOfPath(QDir(QDir::currentPath()).absoluteFilePath(chosenPath));
    if (!folder.isEmpty() && !isInZipTempFolder(folder)) {
        store_.writeStringSetting(QString::fromUtf8(lastFolderValue(kind)), folder);
    }
}

}  // namespace planora
