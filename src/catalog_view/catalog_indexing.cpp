/*
 * Indexes a folder on a worker thread while the GUI thread keeps a modal progress dialog alive.
 * runCatalogIndexing starts indexOnThread with a shared IndexingRun and runs a local event loop
 * that polls that record every 100 ms. The poll forwards a cancel into the stop flag, shows the
 * database's notices until progress starts, then shows the counts and the time left. When the
 * worker sets finished, the loop quits, the thread is joined, and outcomeOf turns the record into
 * a German summary.
 */
#include "catalog_indexing.h"

#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QProgressDialog>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>

#include "catalog_database.h"
#include "catalog_indexer.h"
#include "catalog_results.h"

namespace planora {

namespace {

// Problems named one by one in the summary; the rest are counted.
constexpr int kListedProblems = 12;

// What the worker thread hands back.
struct IndexingRun {
    // done and total are written by the indexer's progress callback on the worker and read by the
    // poll timer, hence atomic.
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    // Set by the first progress call; until then the dialog shows the notice from opening the
    // catalogue instead of counts.
    std::atomic<bool> counting{false};  // the folders are walked, the drawings are being read
    // Set by the GUI thread on cancel; the indexer sees it through IndexOptions::stop.
    std::atomic<bool> stop{false};
    // The worker's last write. The poll loop quits on it, and the plain fields (ok, opened,
    // summary, report, seconds) are read only after the join that follows.
    std::atomic<bool> finished{false};
    // What opening the catalogue says while it brings an older one up to date.
    std::mutex noticeMutex;
    std::string notice;
    bool ok = false;
    bool opened = false;
    std::string openError;
    IndexSummary summary;
    std::ostringstream report;  // problems and messages of the indexer
    double seconds = 0;
};

void indexOnThread(IndexingRun& run, const std::string& location, const std::string& folder) {
    const auto start = std::chrono::steady_clock::now();
    {
        CatalogDatabase db;
        run.opened = db.open(location, run.openError, [&run](const std::string& text) {
            const std::lock_guard<std::mutex> lock(run.noticeMutex);
            run.notice = text;
        });
        if (run.opened) {
            IndexOptions options;
            options.folders = {folder};
            options.stop = &run.stop;
            options.progress = [&run](std::size_t done, std::size_t total) {
                run.done = done;
                run.total = total;
                run.counting = true;
            };
            run.ok = indexFolders(db, options, run.summary, run.report);
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.finished = true;
}

// The indexer's own lines, without its progress lines (the dialog showed those).
QStringList reportLines(const std::string& report) {
    QStringList lines;
    for (const QString& line : QString::fromStdString(report).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QStringLiteral("Katalog: "))) {
            lines << t;
        }
    }
    return lines;
}

IndexingOutcome outcomeOf(const IndexingRun& run, const QString& folder) {
    const QStringList lines = reportLines(run.report.str());
    // The checks go in this order: a catalogue that did not open, a run stopped by the user, a
    // failed run, then success. An interrupted run counts as cancelled only when it otherwise
    // succeeded.
    if (!run.opened) {
        return {IndexingOutcome::Kind::Failed,
                QStringLiteral("Der Katalog kann nicht geöffnet werden:\n") +
                    QString::fromStdString(run.openError)};
    }
    const IndexSummary& s = run.summary;
    if (run.ok && s.interrupted) {
        return {IndexingOutcome::Kind::Cancelled,
                QStringLiteral("Abgebrochen: %1 Zeichnungen neu im Katalog. „Ordner aufnehmen "
                               "...“ mit demselben Ordner setzt dort fort.")
                    .arg(s.read + s.linked)};
    }
    if (!run.ok) {
        return {IndexingOutcome::Kind::Failed,
                QStringLiteral("%1 wurde nicht in den Katalog aufgenommen:\n").arg(folder) +
                    lines.join(QLatin1Char('\n'))};
    }
    // The German locale writes the seconds with a decimal comma, e.g. 12,3.
    const QLocale german(QLocale::German, QLocale::Germany);
    QString text = QStringLiteral(
                       "%1 ist im Katalog.\n\n%2 Zeichnungen gelesen, %3 gleiche "
                       "Inhalte verknüpft,\n%4 unverändert, %5 entfernt, %6 "
                       "übersprungen (%7 s).")
                       .arg(folder)
                       .arg(s.read)
                       .arg(s.linked)
                       .arg(s.unchanged)
                       .arg(s.removed)
                       .arg(s.problems)
                       .arg(german.toString(run.seconds, 'f', 1));
    if (!lines.isEmpty()) {
        text += QStringLiteral("\n\n") + lines.mid(0, kListedProblems).join(QLatin1Char('\n'));
        // Example: 15 report lines show the first 12, followed by "… und 3 weitere Meldungen".
        if (lines.size() > kListedProblems) {
            text +=
                QStringLiteral("\n… und %1 weitere Meldungen").arg(lines.size() - kListedProblems);
        }
    }
    return {s.problems == 0 ? IndexingOutcome::Kind::Done : IndexingOutcome::Kind::DoneWithProblems,
            text};
}

}  // namespace

IndexingOutcome runCatalogIndexing(QWidget* parent, const QString& location,
                                   const QString& folder) {
    IndexingRun run;
    QProgressDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Planora - Ordner aufnehmen"));
    dialog.setLabelText(QStringLiteral("%1 wird durchsucht …").arg(folder));
    dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
    // A range of 0..0 shows a busy indicator until the first progress call gives a total.
    dialog.setRange(0, 0);
    dialog.setWindowModality(Qt::WindowModal);
    // Without these settings, reaching the maximum would hide or reset the dialog before the
    // worker has ended.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setMinimumWidth(460);
    dialog.show();

    const auto started = std::chrono::steady_clock::now();
    // The folder is passed in the file-system encoding that QFile::encodeName gives, and the
    // location as UTF-8.
    std::thread worker(indexOnThread, std::ref(run), location.toStdString(),
                       QFile::encodeName(folder).toStdString());
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (run.finished) {
            loop.quit();
            return;
        }
        // Cancelling hides a QProgressDialog, so it is shown again. Removing the button leaves
        // nothing to press while the worker finishes the drawings in hand.
        if (dialog.wasCanceled() && !run.stop) {
            run.stop = true;
            // The drawings being read are written first; the dialog says so until then.
            dialog.setCancelButton(nullptr);
            dialog.setLabelText(QStringLiteral("Wird angehalten …"));
            dialog.show();
        }
        if (!run.stop && !run.counting) {
            const std::lock_guard<std::mutex> lock(run.noticeMutex);
            if (!run.notice.empty()) {
                dialog.setLabelText(QString::fromStdString(run.notice));
            }
        }
        if (run.stop || !run.counting) {
            return;
        }
        const std::size_t done = run.done, total = run.total;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // The total is clamped so the range fits an int, and done is capped at total so the value
        // stays inside the range.
        dialog.setRange(0, static_cast<int>(std::min<std::size_t>(total, 1 << 30)));
        dialog.setValue(static_cast<int>(std::min(done, total)));
        const QString left = timeLeftText(done, total, seconds);
        dialog.setLabelText(QStringLiteral("%1 von %2 Zeichnungen gelesen%3")
                                .arg(done)
                                .arg(total)
                                .arg(left.isEmpty() ? QString() : QStringLiteral(", ") + left));
    });
    poll.start();
    loop.exec();
    // The loop only quits after finished is set, the worker's last step, so this join returns at
    // once.
    worker.join();
    dialog.hide();
    return outcomeOf(run, folder);
}

}  // namespace planora
