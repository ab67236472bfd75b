/*
 * Recognises drawings, zip files and archives by name and by leading bytes. The is-functions check
 * the extension first and read bytes through leadingBytes only when it matches. classifyFile tries
 * them in a fixed order, so a "plan.akt" that fails the drawing check falls through to the later
 * tests. fileContent ignores the name and reads up to eight bytes.
 */
#include "file_types.h"

#include "ascii_text.h"

#include <QFile>
#include <QFileInfo>

#include <optional>

#include "local_file_names.h"

namespace planora {

namespace {

bool endsWithAscii(const QString& path, QStringView suffix) {
    return endsWithAsciiIgnoreCase(path, suffix);
}

char asciiLowerByte(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Ignores ASCII case, so "PK" and "pk" both match "pk"; a buffer shorter than the prefix never
// matches.
bool startsWithAscii(const QByteArray& bytes, const char* prefix) {
    for (qsizetype i = 0; prefix[i] != '\0'; ++i) {
        if (i >= bytes.size() || asciiLowerByte(bytes[i]) != asciiLowerByte(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool isDrawingFile(const QString& path) {
    if (!endsWithAscii(path, u".akt")) {
        return false;
    }
    const auto head = leadingBytes(path, 3);
    return head && startsWithAscii(*head, "kvn");
}

bool isZipFile(const QString& path, bool checkContent) {
    if (!endsWithAscii(path, u".zip")) {
        return false;
    }
    if (!checkContent) {
        return true;
    }
    const auto head = leadingBytes(path, 2);
    return !head || startsWithAscii(*head, "pk");
}

bool isArchiveFile(const QString& path) {
    return endsWithAscii(path, u".ad");
}

FileContent fileContent(const QString& path) {
    const auto status = localFileStatus(path);
    if (!status) {
        return FileContent::Missing;
    }
    if (!status->regular) {
        return FileContent::NotRegular;
    }
    const auto head = leadingBytes(path, 8);
    if (!head) {
        return FileContent::Unreadable;
    }
    static constexpr char kCompoundFile[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // An existing regular file that yields no bytes is Empty before any signature is tested; all
    // eight bytes of kCompoundFile must be present for Archive.
    if (head->isEmpty()) {
        return FileContent::Empty;
    }
    if (startsWithAscii(*head, "kvn")) {
        return FileContent::Drawing;
    }
    if (head->startsWith(QByteArray(kCompoundFile, 8))) {
        return FileContent::Archive;
    }
    return startsWithAscii(*head, "pk") ? FileContent::Zip : FileContent::Other;
}

FileKind classifyFile(const QString& path) {
    if (isDrawingFile(path)) {
        return FileKind::Drawing;
    }
    if (isZipFile(path, true)) {
        return FileKind::Zip;
    }
    if (isArchiveFile(path)) {
        return FileKind::Archive;
    }
    return FileKind::Other;
}

}  // namespace planora
