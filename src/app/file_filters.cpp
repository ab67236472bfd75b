/*
 * Builds the filter lists of the open and save dialogs and keeps, in the settings store, the
 * pattern of the file last chosen in each. setup() turns a DialogFilter into the joined filter
 * string and preselects the entry whose pattern equals the stored value, else the first.
 * acceptOpenChoice and acceptSaveChoice keep the chosen path as the next initial file and store
 * "*" plus its extension under their own setting name. A save choice without an extension gets
 * ".zip" before it is remembered.
 */
#include "file_filters.h"

#include "ascii_text.h"

#include "settings_store.h"

namespace planora {

namespace {

// "*.*" matches every file where it comes from, but only names with a dot here; the dialog
// entry therefore lists "*" while choices are still matched against "*.*".
FileFilter archives() {
    return {QStringLiteral("ArchivDateien (*.ad)"), QStringLiteral("*.ad")};
}
FileFilter zips() {
    return {QStringLiteral("Zip-Dateien (*.zip)"), QStringLiteral("*.zip")};
}
FileFilter allFiles() {
    return {QStringLiteral("Alle Dateien (*)"), QStringLiteral("*.*")};
}

}  // namespace

// The empty list after the switch is reached only for a value outside the three enumerators.
std::vector<FileFilter> dialogFilters(DialogFilter which) {
    switch (which) {
        case DialogFilter::Open:
            return {archives(),
                    {QStringLiteral("Zeichnungen (*.akt)"), QStringLiteral("*.akt")},
                    zips(),
                    allFiles()};
        case DialogFilter::SaveWithDrawings:
            return {{QStringLiteral("kvn-cad-Dateien (*.akt)"), QStringLiteral("*.akt")},
                    archives(),
                    zips(),
                    allFiles()};
        case DialogFilter::SaveWithoutDrawings:
            return {archives(), zips(), allFiles()};
    }
    return {};
}

QString qtFilterString(const std::vector<FileFilter>& filters) {
    QStringList texts;
    for (const FileFilter& f : filters) {
        texts.append(f.text);
    }
    return texts.join(QStringLiteral(";;"));
}

// Only the pattern is compared, never the entry text; for example, a remembered "*.ZIP" against
// the Open list (archives, drawings, zips, all files) matches position 2 and returns 3.
int filterIndex(const std::vector<FileFilter>& filters, const std::optional<QString>& remembered) {
    if (remembered) {
        for (std::size_t i = 0; i < filters.size(); ++i) {
            if (asciiEqualsIgnoreCase(filters[i].pattern, *remembered)) {
                return static_cast<int>(i) + 1;
            }
        }
    }
    return 1;
}

// Only the part after the last "/" is searched, so "/a/b.c/plan" gives nothing, while
// "/a/x.tar.gz" gives "*.gz" and "plan.AKT" gives "*.AKT".
std::optional<QString> patternForChosenFile(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) {
        return std::nullopt;
    }
    return QStringLiteral("*") + name.mid(dot);
}

// For example, "/home/u/plan" becomes "/home/u/plan.zip", "/home/u/plan.v2" stays unchanged, and a
// path ending in "/" has an empty name and also stays unchanged.
QString withDefaultSuffix(const QString& path, const QString& suffix) {
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    if (name.isEmpty() || name.contains(u'.')) {
        return path;
    }
    return path + u'.' + suffix;
}

DialogSetup FileDialogMemory::setup(DialogFilter which, const char* valueName) const {
    const auto filters = dialogFilters(which);
    const int index = filterIndex(filters, store_.readStringSetting(QString::fromUtf8(valueName)));
    // filterIndex returns 1 or a matched position, both within the list, and every DialogFilter
    // value yields a non-empty list, so index - 1 is a valid element; the folder stays empty.
    return {qtFilterString(filters), filters[static_cast<std::size_t>(index - 1)].text,
            lastFileName_, QString()};
}

DialogSetup FileDialogMemory::openDialogSetup() const {
    return setup(DialogFilter::Open, kLastOpenedExtensionValue);
}

DialogSetup FileDialogMemory::saveDialogSetup(bool withDrawings) const {
    return setup(withDrawings ? DialogFilter::SaveWithDrawings : DialogFilter::SaveWithoutDrawings,
                 kLastSavedExtensionValue);
}

void FileDialogMemory::remember(const char* valueName, const QString& path) {
    lastFileName_ = path;
    // A name without a dot still becomes the last file name but leaves the stored pattern as it
    // was.
    if (auto pattern = patternForChosenFile(path)) {
        store_.writeStringSetting(QString::fromUtf8(valueName), *pattern);
    }
}

QString FileDialogMemory::acceptOpenChoice(const QString& path) {
    remember(kLastOpenedExtensionValue, path);
    return path;
}

QString FileDialogMemory::acceptSaveChoice(const QString& path) {
    const QString chosen = withDefaultSuffix(path, QStringLiteral("zip"));
    remember(kLastSavedExtensionValue, chosen);
    return chosen;
}

}  // namespace planora
