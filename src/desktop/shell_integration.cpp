/*
 * Registers the program with an XDG desktop and starts the external drawing program. XdgPlaces
 * gathers the user's data, config, desktop and documents folders from the environment and
 * user-dirs.dirs. The registration functions search glob files in those data folders, write mime
 * packages and desktop entries through writeDesktopEntry and writeFileAtomically, then run the
 * desktop's update tools. quoteExecArgument and escapeDesktopValue prepare Exec values for
 * writing; unescapeDesktopValue and splitExec take an Exec command apart again when
 * drawingProgramCommandLine builds the arguments that startDrawingProgram launches.
 */
#include "shell_integration.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include "local_file_names.h"
#include "safe_output.h"

namespace planora {

namespace {

constexpr char kGenericMimeType[] = "application/octet-stream";
// Each helper tool gets 20000 ms to start and again 20000 ms to finish.
constexpr int kToolTimeoutMs = 20000;

// An environment variable that is unset or set to an empty string counts as missing.
QString envOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// One folder of $XDG_CONFIG_HOME/user-dirs.dirs, e.g. XDG_DESKTOP_DIR="$HOME/Desktop".
std::optional<QString> userDir(const QString& configHome, const QString& home, const QString& key) {
    QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return std::nullopt;
    }
    // Reads line by line. The first line for key whose value is absolute, after quotes are removed
    // and a leading $HOME is replaced by home, wins: e.g. home /home/u turns "$HOME/Desktop" into
    // /home/u/Desktop. Relative values are passed over, and a missing file or no match gives
    // nullopt.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(key + QLatin1Char('='))) {
            continue;
        }
        QString value = line.mid(key.size() + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"'))) {
            value = value.mid(1, value.size() - 2);
        }
        if (value.startsWith(QStringLiteral("$HOME"))) {
            value = home + value.mid(5);
        }
        if (QDir::isAbsolutePath(value)) {
            // cleanPath removes doubled and trailing slashes, e.g. "/home/u//Desktop/" becomes
            // "/home/u/Desktop".
            return QDir::cleanPath(value);
        }
    }
    return std::nullopt;
}

// The escapes of a desktop entry's string values.
QString escapeDesktopValue(const QString& value) {
    // Only backslash, newline, tab and carriage return are escaped; spaces and quotes pass through
    // unchanged.
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t')) {
            out += QStringLiteral("\\t");
        } else if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
        } else {
            out += c;
        }
    }
    return out;
}

// Reverses the desktop entry escapes and also turns \s into a space. An unknown escape such as \x
// keeps both characters, and a lone backslash at the end stays.
QString unescapeDesktopValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value[++i];
        if (n == QLatin1Char('s')) {
            out += QLatin1Char(' ');
        } else if (n == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (n == QLatin1Char('t')) {
            out += QLatin1Char('\t');
        } else if (n == QLatin1Char('r')) {
            out += QLatin1Char('\r');
        } else if (n == QLatin1Char('\\')) {
            out += QLatin1Char('\\');
        } else {
            out += c;
            out += n;
        }
    }
    return out;
}

// Runs a helper tool of the desktop when it is installed; its outcome does not matter.
void runToolIfPresent(const QString& tool, const QStringList& arguments) {
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty()) {
        return;
    }
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(path, arguments);
    // A tool that never starts is left alone; one still running after the timeout is killed and
    // given one more second to end.
    if (process.waitForStarted(kToolTimeoutMs) && !process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

bool writeDesktopEntry(const QString& path, const QStringList& lines, bool executable) {
    // The lines are joined with newlines plus a final one and written as UTF-8, after the parent
    // folder is created.
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    if (!writeFileAtomically(path, text)) {
        return false;
    }
    if (executable) {
        // Gives the owner read, write and execute, and group and others read and execute,
        // replacing whatever mode the atomic write kept.
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther);
    }
    return true;
}

QString archivePackageXml() {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>ArchivDatei</comment>\n"
               "    <icon name=\"planora\"/>\n"
               "    <glob pattern=\"*.ad\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(QLatin1String(kArchiveMimeType));
}

}  // namespace

XdgPlaces XdgPlaces::fromEnvironment() {
    XdgPlaces p;
    p.home = QDir::homePath();
    // Unset or empty variables fall back to the XDG base directory defaults.
    p.dataHome = envOr("XDG_DATA_HOME", p.home + QStringLiteral("/.local/share"));
    p.dataDirs = envOr("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"))
                     .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    p.configHome = envOr("XDG_CONFIG_HOME", p.home + QStringLiteral("/.config"));
    // The desktop folder comes from user-dirs.dirs, else from the XDG_DESKTOP_DIR variable, else
    // from home plus /Desktop; the documents folder falls back to home itself.
    p.desktopDir = userDir(p.configHome, p.home, QStringLiteral("XDG_DESKTOP_DIR"))
                       .value_or(envOr("XDG_DESKTOP_DIR", p.home + QStringLiteral("/Desktop")));
    p.documentsDir = userDir(p.configHome, p.home, QStringLiteral("XDG_DOCUMENTS_DIR"))
                         .value_or(envOr("XDG_DOCUMENTS_DIR", p.home));
    return p;
}

QStringList XdgPlaces::allDataDirs() const {
    // The user's data folder comes first, so its files take precedence over the system folders in
    // every search here.
    QStringList dirs{dataHome};
    dirs += dataDirs;
    return dirs;
}

std::optional<QString> mimeTypeForExtension(const XdgPlaces& places, const QString& extension) {
    // Lowered for case-insensitive matching, e.g. the extension "AKT" looks for "*.akt".
    const QString wanted = QStringLiteral("*.") + extension.toLower();
    for (const QString& dir : places.allDataDirs()) {
        QFile file(dir + QStringLiteral("/mime/globs2"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        // weight:type:glob[:flags]; the lists are sorted by weight, so the first match wins.
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
                continue;
            }
            const QStringList fields = line.split(QLatin1Char(':'));
            if (fields.size() < 3) {
                continue;
            }
            // A glob flagged "cs" must match the extension exactly as given, so "*.AKT" then does
            // not match "akt"; other globs are compared in lower case.
            const bool caseSensitive =
                fields.size() > 3 && fields[3].contains(QStringLiteral("cs"));
            const bool matches = caseSensitive ? fields[2] == QStringLiteral("*.") + extension
                                               : fields[2].toLower() == wanted;
            // The generic octet-stream type and the __NOGLOBS__ marker are not taken as answers;
            // the search goes on through later lines and folders.
            if (matches && fields[1] != QLatin1String(kGenericMimeType) &&
                fields[1] != QStringLiteral("__NOGLOBS__")) {
                return fields[1];
            }
        }
    }
    return std::nullopt;
}

QString quoteExecArgument(const QString& argument) {
    static const QString plain =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-,:@=");
    bool needsQuotes = argument.isEmpty();
    for (const QChar c : argument) {
        if (!plain.contains(c)) {
            needsQuotes = true;
        }
    }
    QString out;
    for (const QChar c : argument) {
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%");
        } else if (needsQuotes && (c == QLatin1Char('"') || c == QLatin1Char('`') ||
                                   c == QLatin1Char('$') || c == QLatin1Char('\\'))) {
            out += QLatin1Char('\\');
            out += c;
        } else {
            out += c;
        }
    }
    return needsQuotes ? QLatin1Char('"') + out + QLatin1Char('"') : out;
}

// The bare name is used only when the executable found on PATH resolves to the running binary
// itself; otherwise the quoted absolute path is used, or the bare name when that path is unknown.
QString programExecName() {
    const QString self = QCoreApplication::applicationFilePath();
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("planora"));
    if (!onPath.isEmpty() && !self.isEmpty() &&
        QFileInfo(onPath).canonicalFilePath() == QFileInfo(self).canonicalFilePath()) {
        return QStringLiteral("planora");
    }
    return self.isEmpty() ? QStringLiteral("planora") : quoteExecArgument(self);
}

namespace {

// State of splitting an Exec line, kept after the last character so a caller can see whether a
// token or a quote was still open.
struct SplitState {
    QStringList tokens;
    QString current;
    bool started = false;  // a token is being built
    bool inQuote = false;
};

SplitState splitExec(const QString& line) {
    SplitState s;
    // Outside quotes, spaces and tabs end a token. Inside quotes, a backslash takes the next
    // character literally, and a quote closes the quoting but not the token, so "a b"c yields the
    // one token a bc.
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (s.inQuote) {
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                s.current += line[++i];
            } else if (c == QLatin1Char('"')) {
                s.inQuote = false;
            } else {
                s.current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (s.started) {
                s.tokens << s.current;
                s.current.clear();
                s.started = false;
            }
        } else if (c == QLatin1Char('"')) {
            s.inQuote = true;
            s.started = true;
        } else {
            s.current += c;
            s.started = true;
        }
    }
    return s;
}

}  // namespace

QStringList splitExecLine(const QString& line) {
    SplitState s = splitExec(line);
    // A token still open at the end is kept, even one inside an unclosed quote.
    if (s.started) {
        s.tokens << s.current;
    }
    return s.tokens;
}

bool isArchiveTypeRegistered(const XdgPlaces& places) {
    return mimeTypeForExtension(places, QStringLiteral("ad")).has_value();
}

void registerArchiveType(const XdgPlaces& places, const QString& execName) {
    // Any existing glob for .ad, from this program or another package, stops the whole
    // registration, icon and desktop entry included.
    if (isArchiveTypeRegistered(places)) {
        return;
    }
    const QString packages = places.dataHome + QStringLiteral("/mime/packages");
    // Failed writes here are not reported; the update tools run regardless.
    if (QDir().mkpath(packages)) {
        writeFileAtomically(packages + QStringLiteral("/planora-archive.xml"),
                            archivePackageXml().toUtf8());
    }
    // The icon the entries name, when the program carries it.
    QFile icon(QStringLiteral(":/icons/GIcon.svg"));
    const QString iconDir = places.dataHome + QStringLiteral("/icons/hicolor/scalable/apps");
    if (icon.open(QIODevice::ReadOnly) && QDir().mkpath(iconDir)) {
        writeFileAtomically(iconDir + QStringLiteral("/planora.svg"), icon.readAll());
    }
    const QString applications = places.dataHome + QStringLiteral("/applications");
    writeDesktopEntry(
        applications + QStringLiteral("/planora.desktop"),
        {QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
         QStringLiteral("Name=Planora"),
         QStringLiteral("GenericName=Betrachter für kvn-cad-Zeichnungen"),
         QStringLiteral("Comment=Zeichnungen von kvn-cad ansehen, messen und drucken"),
         QStringLiteral("Exec=") + escapeDesktopValue(execName) + QStringLiteral(" %F"),
         QStringLiteral("Icon=planora"), QStringLiteral("Terminal=false"),
         QStringLiteral("MimeType=%1;%2;")
             .arg(QLatin1String(kArchiveMimeType), QLatin1String(kDrawingMimeType)),
         QStringLiteral("Categories=Graphics;Viewer;Engineering;")},
        false);
    // The databases are refreshed after the files are written, so the new type and entry become
    // visible to the desktop.
    runToolIfPresent(QStringLiteral("update-mime-database"),
                     {places.dataHome + QStringLiteral("/mime")});
    runToolIfPresent(QStringLiteral("update-desktop-database"), {applications});
}

std::optional<QString> drawingTypeName(const XdgPlaces& places) {
    return mimeTypeForExtension(places, QStringLiteral("akt"));
}

// True only when the drawing extension has a MIME type and the first planora-print.desktop in the
// search folders lists that type on its first MimeType line.
bool isPrintToRegistered(const XdgPlaces& places) {
    const auto type = drawingTypeName(places);
    if (!type) {
        return false;
    }
    for (const QString& dir : places.allDataDirs()) {
        QFile file(dir + QStringLiteral("/applications/planora-print.desktop"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("MimeType="))) {
                // mid(9) drops the nine characters of "MimeType=", e.g. "MimeType=a/b;c/d;" gives
                // a/b and c/d.
                return line.mid(9).split(QLatin1Char(';'), Qt::SkipEmptyParts).contains(*type);
            }
        }
        return false;  // the first entry found hides the others
    }
    return false;
}

PrintToResult registerPrintTo(const XdgPlaces& places, const QString& execName) {
    // The print entry needs the type the system already maps .akt to; without one, nothing is
    // written.
    const auto type = drawingTypeName(places);
    if (!type) {
        return PrintToResult::NoDrawingType;
    }
    const QString applications = places.dataHome + QStringLiteral("/applications");
    const bool ok = writeDesktopEntry(
        applications + QStringLiteral("/planora-print.desktop"),
        {QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
         QStringLiteral("Name=Mit Planora drucken"),
         QStringLiteral("Comment=Zeichnung auf dem Standarddrucker ausgeben"),
         QStringLiteral("Exec=") + escapeDesktopValue(execName) + QStringLiteral(" /printto %f"),
         QStringLiteral("Icon=planora"), QStringLiteral("Terminal=false"),
         QStringLiteral("NoDisplay=true"), QStringLiteral("MimeType=") + *type + QLatin1Char(';')},
        false);
    runToolIfPresent(QStringLiteral("update-desktop-database"), {applications});
    return ok ? PrintToResult::Written : PrintToResult::WriteFailed;
}

QString printToRegisteredText() {
    return QStringLiteral(
        "Drucken wurde erfolgreich aktiviert.\nSie können jetzt jede akt-Datei mit gedrückter\n"
        "Maustaste auf das Druckersymbol und dort fallen\nlassen, damit sie dort ausgedruckt "
        "wird.");
}

QString printToNoDrawingTypeText() {
    return QStringLiteral(
        "Drucken mittels Drag und Drop kann nicht aktiviert werden:\nDas System kennt keinen "
        "Dateityp für Zeichnungen (\".akt\"). Die Option bleibt ausgeschaltet.");
}

QString printToFailedText(const XdgPlaces& places) {
    return QStringLiteral(
               "Drucken mittels Drag und Drop konnte nicht aktiviert werden:\n%1\nkann nicht "
               "geschrieben werden.")
        .arg(places.dataHome + QStringLiteral("/applications/planora-print.desktop"));
}

bool createDesktopShortcut(const XdgPlaces& places, const QString& execName) {
    // An empty desktop folder, or one that cannot be created, gives false before anything is
    // written.
    if (places.desktopDir.isEmpty() || !QDir().mkpath(places.desktopDir)) {
        return false;
    }
    const QString path = places.desktopDir + QStringLiteral("/Planora.desktop");
    // The entry is marked executable, and Path makes the documents folder the launcher's working
    // folder.
    const bool ok = writeDesktopEntry(
        path,
        {QStringLiteral("[Desktop Entry]"), QStringLiteral("Type=Application"),
         QStringLiteral("Name=Planora"),
         QStringLiteral("Comment=Zeichnungen von kvn-cad ansehen, messen und drucken"),
         QStringLiteral("Exec=") + escapeDesktopValue(execName) + QStringLiteral(" %F"),
         QStringLiteral("Path=") + escapeDesktopValue(places.documentsDir),
         QStringLiteral("Icon=planora"), QStringLiteral("Terminal=false")},
        true);
    if (ok) {
        // GNOME starts launchers on the desktop only once they are marked trusted.
        runToolIfPresent(QStringLiteral("gio"),
                         {QStringLiteral("set"), path, QStringLiteral("metadata::trusted"),
                          QStringLiteral("true")});
    }
    return ok;
}

QString desktopShortcutText() {
    return QStringLiteral(
        "Auf Ihrem Desktop wurde eine Verknüpfung zum Starten von\nPlanora eingerichtet.\n\nSie "
        "können nun Ihre Dateien auf dieses Icon ziehen um sie\nmit Planora anzuzeigen.");
}

// Only the part before the first % is used, and everything after it is dropped; that part is
// unescaped and split, then the drawing path is appended. E.g. app --file=%f gives app and
// --file=/d/x.akt, app %f gives app and /d/x.akt, and an empty command or one starting with %
// gives an empty list.
QStringList drawingProgramCommandLine(const QString& openCommand, const QString& drawingPath) {
    const qsizetype percent = openCommand.indexOf(QLatin1Char('%'));
    const QString cut = unescapeDesktopValue(percent < 0 ? openCommand : openCommand.left(percent));
    SplitState s = splitExec(cut);
    if (s.tokens.isEmpty() && !s.started) {
        return {};  // no program before the placeholder
    }
    // The path continues what stands directly before it (an open quote, "--file="), else it is
    // an argument of its own; in both cases it is never split.
    if (s.started || s.inQuote) {
        s.tokens << s.current + drawingPath;
    } else {
        s.tokens << drawingPath;
    }
    // A quoted empty program name, as in "" %f, also gives an empty list.
    if (s.tokens.first().isEmpty()) {
        return {};
    }
    return s.tokens;
}

std::optional<QString> startDrawingProgram(const std::optional<QString>& openCommand,
                                           const QString& drawingPath) {
    // Returns a text to show on failure, or nullopt once the program was started detached; its
    // later outcome is not followed.
    if (drawingPath.isEmpty()) {
        return QStringLiteral("Es ist keine Zeichnung geöffnet, die das Zeichenprogramm "
                              "bearbeiten könnte.");
    }
    if (!openCommand) {
        return QStringLiteral(
            "Das Zeichenprogramm kvn-cad ist nicht installiert:\nEs gibt keinen Eintrag "
            "\"ruraze.zeiprog.desktop\" unter den Programmen des Systems.");
    }
    const QStringList command = drawingProgramCommandLine(*openCommand, drawingPath);
    if (command.isEmpty()) {
        return QStringLiteral("Der Eintrag des Zeichenprogramms kvn-cad nennt kein Programm:\n%1")
            .arg(*openCommand);
    }
    if (!QProcess::startDetached(command.first(), command.mid(1))) {
        return QStringLiteral("Das Zeichenprogramm %1 konnte nicht gestartet werden.")
            .arg(command.first());
    }
    return std::nullopt;
}

bool writeFileAtomically(const QString& path, const QByteArray& contents) {
    // A file the user made read-only stays as it is; one replaced keeps its permissions.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable()) {
        return false;
    }
    SafeOutput output(localFileName(path));
    output.keepExistingMode();
    // The steps short-circuit, so a failing begin, write or sync skips commit and returns false.
    return output.begin() && output.write(contents.constData(), contents.size()) &&
           output.sync() && output.commit();
}

}  // namespace planora
