/*
 * Builds the German texts the main window shows from plain inputs: status line parts from a file's
 * first bytes, time stamp and size, the layer count, the window title, scale menu entries, the
 * about box and the intake messages. Only statusFieldsForFile touches the file system, through
 * localFileStatus and leadingBytes, and then hands its results to the other formatters; every
 * other function depends on its arguments alone.
 */
#include "status_texts.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>


#include "local_file_names.h"

#include "text_encoding.h"

namespace planora {

QString fileNameOfPath(const QString& path) {
    // lastIndexOf gives -1 when there is no slash, so mid(0) returns the whole path; a path ending
    // in a slash gives an empty name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString formatCodeText(const QByteArray& firstBytes) {
    // Bytes past the end read as NUL, so a short or empty array just ends the loop early instead
    // of reading out of range.
    auto byteAt = [&](int i) { return i < firstBytes.size() ? firstBytes[i] : '\0'; };
    // Example: first bytes "ABC0WXYZ" have '0' at index 3, so the code is bytes 4 to 7, "WXYZ";
    // with "ABCDWXYZ" it is bytes 3 to 7, "DWXYZ".
    int from = byteAt(3) == '0' ? 4 : 3;
    std::string code;
    for (int i = from; i <= 7 && byteAt(i) != '\0'; ++i) {
        code.push_back(byteAt(i));
    }
    // The collected bytes are read as Windows-1252 and converted to UTF-8 before QString takes
    // them.
    return QString::fromStdString(toUtf8FromCp1252(code));
}

QString fileDateText(const QDateTime& lastWrite) {
    // The time the user's own clock showed, as `ls` gives it.
    const QDateTime t = lastWrite.toLocalTime();
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::asprintf("%02d.%02d.%d %02d:%02d", d.day(), d.month(), d.year(), c.hour(),
                             c.minute());
}

QString fileSizeText(qint64 size) {
    // Decimal thousands, not 1024: 9999 gives "9999 b", 123456 gives "123.456 kb", 2500000 gives
    // "2.500 Mb"; a negative size falls into the bytes branch.
    if (size < 10000) {
        return QString::asprintf("%lld b", static_cast<long long>(size));
    }
    if (size < 1000000) {
        return QString::asprintf("%.3f kb", static_cast<double>(size) / 1000.0);
    }
    return QString::asprintf("%.3f Mb", static_cast<double>(size) / 1000000.0);
}

QString layerCountText(int switchedOn, int total) {
    return QString::asprintf("Layer an: %d von %d", switchedOn, total);
}

QString layerCountText(const DrawingModel& model) {
    int on = 0;
    for (const LayerEntry& layer : model.layers) {
        // Any nonzero visible value counts as switched on.
        if (layer.visible != 0) {
            ++on;
        }
    }
    return layerCountText(on, static_cast<int>(model.layers.size()));
}

std::optional<StatusFields> statusFieldsForFile(const QString& path) {
    const auto status = localFileStatus(path);
    const auto head = leadingBytes(path, 8);
    // If either lookup fails, nothing is returned, so the status line keeps its old parts rather
    // than showing half-filled ones.
    if (!status || !head) {
        return std::nullopt;
    }
    // lastWriteMs is taken as milliseconds since the epoch in UTC; fileDateText then converts it
    // to local time.
    const QDateTime lastWrite = QDateTime::fromMSecsSinceEpoch(status->lastWriteMs, Qt::UTC);
    return StatusFields{fileNameOfPath(path), formatCodeText(*head), fileDateText(lastWrite),
                        fileSizeText(status->size)};
}

std::optional<QString> windowTitle(int titleMode, const QString& drawingPath,
                                   const ZipOrigin& zip) {
    if (drawingPath.isEmpty()) {
        return std::nullopt;
    }
    QString name = fileNameOfPath(drawingPath);
    QString full = drawingPath;
    if (zip.inZipTempFolder) {
        if (zip.zipPath) {
            full = *zip.zipPath + u'[' + name + u']';
            // Example: zip path "/d/a.zip" and name "x.akt" give full "/d/a.zip[x.akt]" and name
            // "a.zip[x.akt]"; the slash index comes from the zip path, which is the start of full,
            // so it is valid there.
            name = full.mid(zip.zipPath->lastIndexOf(u'/') + 1);
        } else {
            // Without a known zip path, the short and full titles both show the placeholder
            // wrapped around the file name.
            full = name = QStringLiteral("Zip-Datei[%1]").arg(name);
        }
    }
    const QString program = QString::fromUtf8(kProgramName);
    switch (titleMode) {
        case 1:
            return program + QStringLiteral(" - ") + name;
        case 2:
            return program + QStringLiteral(" - ") + full;
        default:
            return program;
    }
}

QString scaleMenuText(int denominator) {
    return QString::asprintf("1:%d", denominator);
}

std::vector<int> scaleMenuDenominators(const ScaleStatistics& scales) {
    std::vector<int> shown;
    for (const ScaleStatistics::Entry& entry : scales.entries()) {
        // The cap counts only entries kept, so skipped nonpositive ones leave room for later ones;
        // entries after the cap is reached are dropped.
        if (entry.denominator > 0 && shown.size() < ScaleStatistics::kMaxEntries) {
            shown.push_back(entry.denominator);
        }
    }
    return shown;
}

QString zipPackedText(const QString& zipPath, int drawings) {
    const QString name = zipPath.mid(zipPath.lastIndexOf(u'/') + 1);
    return drawings == 1 ? QStringLiteral("%1 gepackt: 1 Zeichnung").arg(name)
                         : QStringLiteral("%1 gepackt: %2 Zeichnungen").arg(name).arg(drawings);
}

QString aboutText(const QString& version) {
    const QString shown = version.size() <= 9 ? version : QStringLiteral("0.00");
    return QStringLiteral("KVN-CAD-Betrachter Version %1\n").arg(shown) +
           QStringLiteral(
               "\n\n"
               "Betrachtung von kvn-cad-Dateien\n"
               "Version V2009, 2010, 2011 und 2012,\n"
               "den älteren V10.0 - 21.0\n"
               "sowie den DOS-Versionen 5.0 - 7.0\n\n");
}

QString loadErrorText(const QString& lastLoadError) {
    return QStringLiteral("Einlesefehler:\n") + lastLoadError;
}

QString rejectedCountText(int count) {
    // Zero and negative counts take the plural sentence.
    if (count == 1) {
        return QStringLiteral("Eine Datei wurde abgelehnt!");
    }
    return QStringLiteral("%1 Dateien wurden abgelehnt!").arg(count);
}

QString rejectedExplanationText(int count) {
    const QString first = count == 1 ? QStringLiteral("Eine Datei wurde abgelehnt.\n")
                                     : QStringLiteral("%1 Dateien wurden abgelehnt.\n").arg(count);
    return first + QStringLiteral(
                       "Prüfen Sie, ob die Datei eine AKT-Datei ist.\n"
                       "Wenn beide vorangegangenen Bedingungen erfüllt sind,\n"
                       "könnte die Datei beschädigt sein.");
}

}  // namespace planora
