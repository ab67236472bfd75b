// The CUPS side of printing to scale: the queues with their paper sizes and the job submission
// (libcups: it talks to the scheduler directly and takes the finished PDF as it is, so that the
// file exported and the job printed are the same bytes).
#include <cups/cups.h>

#include <QFile>
#include <QSettings>
#include <algorithm>
#include <cmath>

#include "print_stop.h"
#include "print_submit.h"
#include "scaled_print.h"

namespace planora {

namespace {

// Owns the destination list from cupsGetDests2 for one scope and frees it with the same count.
// Copying is deleted so the list is freed once; printQueues reads exactly `count` entries.
struct Destinations {
    cups_dest_t* dests = nullptr;
    int count = 0;
    Destinations() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
    ~Destinations() { cupsFreeDests(count, dests); }
    Destinations(const Destinations&) = delete;
    Destinations& operator=(const Destinations&) = delete;
};

// A paper as the queue gives it, by its common name ("A4", "Letter") and exact standard size
// where it has one: queues list the same size several times (with and without borders, with
// slightly different measures), which all share that name.
PaperSize paperOf(const cups_size_t& size) {
    // cups_size_t and pwg_media_t measure in hundredths of a millimetre. For example, 21000 ×
    // 29700 matches A4 and gives w = 210, h = 297. A size without a PWG match keeps the queue's
    // own measures and gets a name such as "200x300mm". The result always lies portrait: width is
    // the shorter side.
    const pwg_media_t* pwg = pwgMediaForSize(size.width, size.length);
    const double w = (pwg != nullptr ? pwg->width : size.width) / 100.0;
    const double h = (pwg != nullptr ? pwg->length : size.length) / 100.0;
    const QString name = pwg != nullptr && pwg->ppd != nullptr
                             ? QString::fromUtf8(pwg->ppd)
                             : QStringLiteral("%1x%2mm").arg(w).arg(h);
    return {name, std::min(w, h), std::max(w, h)};
}

// The standard sizes first, in their own order, then the queue's others; each name once.
void orderPapers(std::vector<PaperSize>& papers) {
    // Each standard paper the queue offers under a case-insensitive name match is pushed once, as
    // the standard entry with its exact size. Every other name is then pushed at its first
    // occurrence. For example, Legal, A4, Letter and A4 become A4, Letter, Legal.
    std::vector<PaperSize> ordered;
    const auto has = [&](const QString& name) {
        return std::any_of(ordered.begin(), ordered.end(),
                           [&](const PaperSize& p) { return p.name == name; });
    };
    for (const PaperSize& standard : standardPapers()) {
        for (const PaperSize& p : papers) {
            if (p.name.compare(standard.name, Qt::CaseInsensitive) == 0 && !has(standard.name)) {
                ordered.push_back(standard);
            }
        }
    }
    for (const PaperSize& p : papers) {
        if (!has(p.name)) {
            ordered.push_back(p);
        }
    }
    papers = std::move(ordered);
}

// The default paper goes through paperOf like the list, so its name matches a listed entry. Sizes
// of zero width or length are skipped. When the destination info cannot be copied or yields no
// usable size, the queue offers the standard papers.
void readPapers(cups_dest_t* dest, PrintQueue& queue) {
    cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
    if (info != nullptr) {
        const int n = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, 0);
        for (int i = 0; i < n; ++i) {
            cups_size_t size;
            if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, 0, &size) &&
                size.width > 0 && size.length > 0) {
                queue.papers.push_back(paperOf(size));
            }
        }
        cups_size_t size;
        if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size)) {
            queue.defaultPaper = paperOf(size).name;
        }
        cupsFreeDestInfo(info);
    }
    orderPapers(queue.papers);
    if (queue.papers.empty()) {
        queue.papers = standardPapers();
    }
}

}  // namespace

// Built once on first call. The measures are millimetres, portrait, and this order is the one
// orderPapers puts first.
const std::vector<PaperSize>& standardPapers() {
    static const std::vector<PaperSize> papers = {
        {QStringLiteral("A4"), 210, 297}, {QStringLiteral("A3"), 297, 420},
        {QStringLiteral("A2"), 420, 594}, {QStringLiteral("A1"), 594, 841},
        {QStringLiteral("A0"), 841, 1189}, {QStringLiteral("A5"), 148, 210},
        {QStringLiteral("Letter"), 215.9, 279.4}};
    return papers;
}

// A standard name matches case-insensitively after trimming. Other names go to libcups as PPD
// names, and only names containing '_' are also tried as PWG names. The returned paper keeps the
// trimmed name as given, with the size laid portrait.
std::optional<PaperSize> standardPaper(const QString& name) {
    for (const PaperSize& p : standardPapers()) {
        if (p.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            return p;
        }
    }
    // The names the queues use ("Tabloid", "B4", "iso_a3_297x420mm").
    const QByteArray utf8 = name.trimmed().toUtf8();
    const pwg_media_t* pwg = pwgMediaForPPD(utf8.constData());
    if (pwg == nullptr && utf8.contains('_')) {
        pwg = pwgMediaForPWG(utf8.constData());
    }
    if (pwg == nullptr || pwg->width <= 0 || pwg->length <= 0) {
        return std::nullopt;
    }
    const double w = pwg->width / 100.0, h = pwg->length / 100.0;
    return PaperSize{name.trimmed(), std::min(w, h), std::max(w, h)};
}

// Destinations that have an instance are saved option sets of a queue, so skipping them lists each
// queue once. Without a printer-info text, the description is the queue name. stable_partition
// moves the default queue to the front and keeps the others in CUPS order.
std::vector<PrintQueue> printQueues() {
    Destinations all;
    std::vector<PrintQueue> queues;
    for (int i = 0; i < all.count; ++i) {
        cups_dest_t* dest = &all.dests[i];
        if (dest->instance != nullptr) {
            continue;
        }
        PrintQueue q;
        q.name = QString::fromUtf8(dest->name);
        const char* info = cupsGetOption("printer-info", dest->num_options, dest->options);
        q.description = info != nullptr && *info != '\0' ? QString::fromUtf8(info) : q.name;
        q.isDefault = dest->is_default != 0;
        readPapers(dest, q);
        queues.push_back(std::move(q));
    }
    std::stable_partition(queues.begin(), queues.end(),
                          [](const PrintQueue& q) { return q.isDefault; });
    return queues;
}

// An empty name is answered without asking the server. cupsGetNamedDest returns a single
// destination, which is freed with count 1.
bool printQueueExists(const QString& queue) {
    if (queue.isEmpty()) {
        return false;
    }
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.toUtf8().constData(), nullptr);
    cupsFreeDests(dest != nullptr ? 1 : 0, dest);
    return dest != nullptr;
}

// Orientation does not matter: sides are normalised and rounded to hundredths of a millimetre. 420
// × 297 becomes 29700 × 42000 and yields "iso_a3_297x420mm". A size without a PWG name gives one
// decimal, e.g. 200 × 300 yields "custom_200.0x300.0mm".
QString mediaName(double widthMm, double heightMm) {
    const double w = std::min(widthMm, heightMm), h = std::max(widthMm, heightMm);
    const int wh = static_cast<int>(std::lround(w * 100)), hh = static_cast<int>(std::lround(h * 100));
    if (const pwg_media_t* pwg = pwgMediaForSize(wh, hh); pwg != nullptr && pwg->pwg != nullptr) {
        return QString::fromUtf8(pwg->pwg);
    }
    return QStringLiteral("custom_%1x%2mm").arg(w, 0, 'f', 1).arg(h, 0, 'f', 1);
}

// The job gets its own connection, with blocking on and a 30000 ms timeout, so cancel() can drop
// it without touching other libcups traffic. Copies are clamped to 1..999. The option list is
// freed whether or not the job was created.
CupsJobDevice::CupsJobDevice(const QString& queue, const QString& title, int copies,
                             double paperWidthMm, double paperHeightMm)
    : queue_(queue.toUtf8()) {
    cups_option_t* options = nullptr;
    int n = 0;
    const QByteArray media = mediaName(paperWidthMm, paperHeightMm).toUtf8();
    const QByteArray copyCount = QByteArray::number(std::clamp(copies, 1, 999));
    n = cupsAddOption("media", media.constData(), n, &options);
    n = cupsAddOption("copies", copyCount.constData(), n, &options);
    // The sheets are drawn at their size: no filter may fit or scale them.
    n = cupsAddOption("print-scaling", "none", n, &options);
    n = cupsAddOption("fit-to-page", "false", n, &options);
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000,
                         nullptr);
    jobId_ = http_ == nullptr ? 0
                              : cupsCreateJob(http_, queue_.constData(), title.toUtf8().constData(), n,
                           options);
    cupsFreeOptions(n, options);
    // Without a job the device stays closed, and callers test isOpen() to see the refusal.
    if (jobId_ <= 0) {
        jobId_ = 0;
        error_ = QStringLiteral("Der Drucker „%1“ nimmt keinen Auftrag an: %2")
                     .arg(queue, QString::fromUtf8(cupsLastErrorString()));
        return;
    }
    // The last argument marks this PDF as the job's only document.
    if (cupsStartDocument(http_, queue_.constData(), jobId_, "planora.pdf",
                          CUPS_FORMAT_PDF, 1) != HTTP_STATUS_CONTINUE) {
        error_ = QStringLiteral("Der Drucker „%1“ nimmt keine Daten an: %2")
                     .arg(queue, QString::fromUtf8(cupsLastErrorString()));
        // The document is not yet open here, so cancel() only removes the job and leaves the
        // connection for the destructor to close.
        cancel();
        return;
    }
    documentOpen_ = true;
    open(QIODevice::WriteOnly);
}

// A document still open means finish() never ran or was stopped, and cancel() takes the job back.
CupsJobDevice::~CupsJobDevice() {
    if (documentOpen_) {
        cancel();
    }
    if (http_ != nullptr) {
        httpClose(http_);
    }
}

// Reading is refused; the device is only ever opened WriteOnly.
qint64 CupsJobDevice::readData(char*, qint64) {
    return -1;
}

// After the first failure every write returns -1, so the PDF writer stops feeding data. A stop
// request is checked before each chunk is sent, and a successful write reports the whole chunk as
// taken.
qint64 CupsJobDevice::writeData(const char* data, qint64 size) {
    if (!documentOpen_ || failed_) {
        return -1;
    }
    if (printStopRequested()) {
        failed_ = true;
        error_ = QStringLiteral("Drucken abgebrochen.");
        return -1;
    }
    if (cupsWriteRequestData(http_, data, static_cast<size_t>(size)) !=
        HTTP_STATUS_CONTINUE) {
        failed_ = true;
        error_ = QStringLiteral("Die Verbindung zum Drucker „%1“ ist abgebrochen: %2")
                     .arg(QString::fromUtf8(queue_), QString::fromUtf8(cupsLastErrorString()));
        return -1;
    }
    return size;
}

// The stop check must come before cupsFinishDocument, because ending the request would hand the
// whole job to the printer. Statuses up to IPP_STATUS_OK_CONFLICTING count as accepted. A write
// failure also cancels here and keeps its earlier, more specific message.
bool CupsJobDevice::finish() {
    if (!documentOpen_) {
        return false;
    }
    if (printStopRequested()) {  // after the last write: the document must not be ended
        error_ = QStringLiteral("Drucken abgebrochen.");
        cancel();
        return false;
    }
    documentOpen_ = false;
    close();
    const ipp_status_t status = cupsFinishDocument(http_, queue_.constData());
    if (failed_ || status > IPP_STATUS_OK_CONFLICTING) {
        if (error_.isEmpty()) {
            error_ = QStringLiteral("Der Drucker „%1“ hat den Auftrag abgelehnt: %2")
                         .arg(QString::fromUtf8(queue_), QString::fromUtf8(cupsLastErrorString()));
        }
        cancel();
        return false;
    }
    return true;
}

// The job is removed over the default connection because the job's own one may just have been
// dropped. jobId_ is reset, so a second call sends nothing and returns true. Without a job, true
// is returned as well.
bool CupsJobDevice::cancel() {
    if (documentOpen_) {
        // Dropping the connection mid-document leaves the scheduler an incomplete request,
        // which it discards: nothing of a half-written PDF reaches the printer.
        documentOpen_ = false;
        close();
        httpClose(http_);
        http_ = nullptr;
    }
    bool removed = true;
    if (jobId_ > 0) {
        removed = cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.constData(), jobId_, 0) == IPP_STATUS_OK;
        jobId_ = 0;
    }
    return removed;
}

// --- What is remembered per queue ---------------------------------------------------------------

namespace {

// QSettings reads '/' as a group separator, so a queue named "office/a3" is stored under
// "ScaledPrint/office_a3".
QString groupFor(const QString& queue) {
    return QStringLiteral("ScaledPrint/") + QString(queue).replace(QLatin1Char('/'), QLatin1Char('_'));
}

// A calibration factor is used only when it is numeric and strictly between 0.5 and 2.0; anything
// else falls back.
double factorOr(const QVariant& value, double fallback) {
    bool ok = false;
    const double v = value.toDouble(&ok);
    return ok && v > 0.5 && v < 2.0 ? v : fallback;
}

}  // namespace

// Missing keys take the defaults of a fresh QueueMemory. The stored colour mode 1 reads as Grey, 2
// as Black, and any other number as Colour. Copies are clamped to 1..999, and an overlap outside
// 0..100 mm becomes 10 mm.
QueueMemory loadQueueMemory(const QString& queue) {
    QueueMemory m;
    QSettings s(QStringLiteral("Quellmark"), QStringLiteral("Planora"));
    s.beginGroup(groupFor(queue));
    m.paper = s.value(QStringLiteral("paper"), m.paper).toString();
    m.landscape = s.value(QStringLiteral("landscape"), m.landscape).toBool();
    m.scale = s.value(QStringLiteral("scale"), m.scale).toString();
    const int mode = s.value(QStringLiteral("colourMode"), 0).toInt();
    m.colourMode = mode == 1 ? PrintColourMode::Grey
                   : mode == 2 ? PrintColourMode::Black
                               : PrintColourMode::Colour;
    m.copies = std::clamp(s.value(QStringLiteral("copies"), 1).toInt(), 1, 999);
    const double overlap = s.value(QStringLiteral("overlapMm"), m.overlapMm).toDouble();
    m.overlapMm = overlap >= 0.0 && overlap <= 100.0 ? overlap : 10.0;
    m.cropMarks = s.value(QStringLiteral("cropMarks"), m.cropMarks).toBool();
    m.glueMarks = s.value(QStringLiteral("glueMarks"), m.glueMarks).toBool();
    m.keyLine = s.value(QStringLiteral("keyLine"), m.keyLine).toBool();
    m.titleStrip = s.value(QStringLiteral("titleStrip"), m.titleStrip).toBool();
    m.calibrationX = factorOr(s.value(QStringLiteral("calibrationX")), 1.0);
    m.calibrationY = factorOr(s.value(QStringLiteral("calibrationY")), 1.0);
    return m;
}

// Writes every field under the same keys that loadQueueMemory reads.
void saveQueueMemory(const QString& queue, const QueueMemory& m) {
    QSettings s(QStringLiteral("Quellmark"), QStringLiteral("Planora"));
    s.beginGroup(groupFor(queue));
    s.setValue(QStringLiteral("paper"), m.paper);
    s.setValue(QStringLiteral("landscape"), m.landscape);
    s.setValue(QStringLiteral("scale"), m.scale);
    s.setValue(QStringLiteral("colourMode"), static_cast<int>(m.colourMode));
    s.setValue(QStringLiteral("copies"), m.copies);
    s.setValue(QStringLiteral("overlapMm"), m.overlapMm);
    s.setValue(QStringLiteral("cropMarks"), m.cropMarks);
    s.setValue(QStringLiteral("glueMarks"), m.glueMarks);
    s.setValue(QStringLiteral("keyLine"), m.keyLine);
    s.setValue(QStringLiteral("titleStrip"), m.titleStrip);
    s.setValue(QStringLiteral("calibrationX"), m.calibrationX);
    s.setValue(QStringLiteral("calibrationY"), m.calibrationY);
}

// A top-level key outside the per-queue groups; empty when nothing was saved yet.
QString lastQueue() {
    QSettings s(QStringLiteral("Quellmark"), QStringLiteral("Planora"));
    return s.value(QStringLiteral("ScaledPrintLastQueue")).toString();
}

void saveLastQueue(const QString& queue) {
    QSettings s(QStringLiteral("Quellmark"), QStringLiteral("Planora"));
    s.setValue(QStringLiteral("ScaledPrintLastQueue"), queue);
}

}  // namespace planora
