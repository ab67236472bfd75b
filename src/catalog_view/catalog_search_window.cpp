/*
 * The catalogue search window and the delegate that draws its results. Each edit restarts the
 * single-shot typingPause_ timer. When the timer fires, startSearch numbers the search through
 * sequence_ and hands it to the CatalogSearcher. The searcher's answered signal reaches
 * takeAnswer, which drops every answer but the newest, and busyHint_ shows a busy status if none
 * came within 400 ms. Enter in the query line opens the chosen or first result, waiting for a
 * pending answer first, and openRow emits the path and zoom text through openRequested.
 */
#include "catalog_search_window.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

#include <utility>

namespace planora {

namespace {

constexpr int kPreviewSize = 96;
constexpr int kShownMatches = 3;

// One result: the preview at the left, the path in bold and below it the matched texts with the
// match marked.
class ResultDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // With text and icon cleared, the style draws only the background, focus and selection; the
    // preview and the HTML text are painted over it here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        opt.icon = QIcon();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        painter->save();
        const QRect preview(opt.rect.left() + 4, opt.rect.top() + 4, kPreviewSize, kPreviewSize);
        painter->fillRect(preview, Qt::white);
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (!image.isNull()) {
            const QSize fitted = image.size().scaled(preview.size(), Qt::KeepAspectRatio);
            const QRect target(preview.center().x() - fitted.width() / 2 + 1,
                               preview.center().y() - fitted.height() / 2 + 1, fitted.width(),
                               fitted.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
        }
        painter->setPen(opt.palette.color(QPalette::Mid));
        painter->drawRect(preview.adjusted(0, 0, -1, -1));
        painter->restore();

        QTextDocument doc;
        doc.setDefaultFont(opt.font);
        doc.setHtml(html(index, opt));
        // The text column starts at left + 108, 8 px past the preview's edge at left + 100. Its
        // width, rect width − 112, leaves 4 px at the right.
        doc.setTextWidth(opt.rect.width() - kPreviewSize - 16);
        painter->save();
        painter->translate(opt.rect.left() + kPreviewSize + 12, opt.rect.top() + 2);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = opt.palette;
        const bool selected = opt.state & QStyle::State_Selected;
        // Selected rows draw their text in the highlighted-text colour so it stays readable on the
        // selection.
        context.palette.setColor(
            QPalette::Text,
            opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        doc.documentLayout()->draw(painter, context);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QTextDocument doc;
        doc.setDefaultFont(option.font);
        doc.setHtml(html(index, option));
        // Before the view has laid the row out, its rect may have no width, and 600 is assumed for
        // the text layout. The row is at least as tall as the preview plus its 4 px margins.
        const int width = option.rect.width() > 0 ? option.rect.width() : 600;
        doc.setTextWidth(width - kPreviewSize - 16);
        const int text = static_cast<int>(doc.size().height()) + 4;
        return {width, std::max(kPreviewSize + 8, text)};
    }

  private:
    static QString html(const QModelIndex& index, const QStyleOptionViewItem& option) {
        // Every text from the catalogue is HTML-escaped before it goes into the markup, so a < or
        // & in a path or drawing text shows as written.
        QString out = QStringLiteral("<b>") +
                      index.data(CatalogResultModel::PathRole).toString().toHtmlEscaped() +
                      QStringLiteral("</b>");
        const auto matches =
            index.data(CatalogResultModel::MatchesRole).value<std::vector<ResultMatch>>();
        const QString mark = option.palette.color(QPalette::Highlight).name();
        int shown = 0;
        for (const ResultMatch& m : matches) {
            // The fourth match ends the list: five matches show three, then "… und 2 weitere".
            if (shown++ == kShownMatches) {
                out += QStringLiteral("<br>… und %1 weitere").arg(matches.size() - kShownMatches);
                break;
            }
            const ContextParts parts = contextParts(m.text, m.matched);
            // The match is drawn on the palette's highlight colour with white letters.
            out += QStringLiteral(
                       "<br><i>%1:</i> %2<span style=\"background-color:%3;"
                       "color:white\">%4</span>%5")
                       .arg(m.field.toHtmlEscaped(), parts.before.toHtmlEscaped(), mark,
                            parts.match.toHtmlEscaped(), parts.after.toHtmlEscaped());
        }
        return out;
    }
};

}  // namespace

CatalogSearchWindow::CatalogSearchWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("KatalogSuche"));
    setWindowTitle(QStringLiteral("Planora - Katalog durchsuchen"));
    query_ = new QLineEdit(this);
    query_->setPlaceholderText(
        QStringLiteral("Wörter, \"Wortgruppen\", * und ?, Filter wie kunde:müller, version:<1000, "
                       "maßstab:1:50, geändert:2019..2021, ordner:/srv/pläne"));
    query_->setClearButtonEnabled(true);
    // The filter lets the window handle Enter and the Down key in the query line; see eventFilter.
    query_->installEventFilter(this);
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list_ = new QListView(this);
    list_->setModel(&model_);
    list_->setItemDelegate(new ResultDelegate(list_));
    list_->setUniformItemSizes(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setResizeMode(QListView::Adjust);
    connect(list_, &QListView::activated, this, [this](const QModelIndex& i) { openRow(i.row()); });

    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Suchen:"), this);
    label->setBuddy(query_);
    layout->addWidget(label);
    layout->addWidget(query_);
    layout->addWidget(status_);
    layout->addWidget(list_, 1);
    resize(760, 620);

    // Single-shot and restarted on each edit, so a search starts only after typing pauses for
    // kTypingPauseMs.
    typingPause_.setSingleShot(true);
    typingPause_.setInterval(kTypingPauseMs);
    connect(&typingPause_, &QTimer::timeout, this, &CatalogSearchWindow::startSearch);
    connect(query_, &QLineEdit::textChanged, this, [this] { typingPause_.start(); });
    busyHint_.setSingleShot(true);
    busyHint_.setInterval(400);
    connect(&busyHint_, &QTimer::timeout, this,
            [this] { showStatus(QStringLiteral("Suche läuft …"), false); });
}

CatalogSearchWindow::~CatalogSearchWindow() = default;

void CatalogSearchWindow::setDatabase(const QString& location) {
    // A new searcher is made only when none exists or the location changed, and replacing it
    // destroys the old one through the unique_ptr. A search is started either way, so the list
    // reflects the catalogue now set.
    if (!searcher_ || location != searcher_->location()) {
        searcher_ = std::make_unique<CatalogSearcher>(location);
        connect(searcher_.get(), &CatalogSearcher::answered, this,
                &CatalogSearchWindow::takeAnswer);
        connect(searcher_.get(), &CatalogSearcher::noticed, this, [this](const QString& text) {
            busyHint_.stop();
            showStatus(text, false);
        });
    }
    startSearch();
}

void CatalogSearchWindow::open() {
    show();
    raise();
    activateWindow();
    query_->setFocus(Qt::ShortcutFocusReason);
    query_->selectAll();
}

void CatalogSearchWindow::startSearch() {
    // Stopped so a pending pause does not start the same search again. A new search also drops any
    // Enter that was waiting for the previous answer.
    typingPause_.stop();
    openOnAnswer_ = false;
    if (!searcher_) {
        return;
    }
    // awaited_ holds the number of the search whose answer is pending; takeAnswer clears it.
    awaited_ = sequence_.next();
    searcher_->search(awaited_, query_->text());
    busyHint_.start();
}

void CatalogSearchWindow::takeAnswer(quint64 number,
                                     const std::shared_ptr<const CatalogAnswer>& answer) {
    if (!sequence_.wanted(number)) {
        return;  // a newer search was asked for meanwhile
    }
    awaited_ = 0;
    busyHint_.stop();
    // Read and cleared together, so one Enter opens at most one result.
    const bool openBest = std::exchange(openOnAnswer_, false);
    using Kind = CatalogAnswer::Kind;
    // A bad query leaves the results of the last good one in view while the user types on.
    if (answer->kind != Kind::BadQuery) {
        model_.setResults(answer->results);
    }
    if (answer->kind != Kind::Results) {
        // Other answers carry a message, shown in the problem colour unless nothing was found.
        showStatus(answer->message, answer->kind != Kind::NothingFound);
        return;
    }
    const std::size_t shown = answer->results.size();
    if (shown == 0) {
        showStatus(QString(), false);
        return;
    }
    // With more set, the total gets German digit grouping after "Mehr als"; a total of 1 takes the
    // singular.
    QString text = answer->more ? QStringLiteral("Mehr als %1 Zeichnungen gefunden")
                                      .arg(QLocale(QLocale::German).toString(
                                          static_cast<qulonglong>(answer->total)))
                   : answer->total == 1
                       ? QStringLiteral("1 Zeichnung gefunden")
                       : QStringLiteral("%1 Zeichnungen gefunden").arg(answer->total);
    if (answer->total > shown) {
        text += QStringLiteral(", die %1 besten gezeigt").arg(shown);
    }
    showStatus(text + QStringLiteral(" (Eingabe oder Doppelklick öffnet)"), false);
    // Row 0 is the first result, the one Enter opens when nothing in the list is chosen.
    if (openBest) {
        openRow(0);
    }
}

void CatalogSearchWindow::showStatus(const QString& text, bool problem) {
    status_->setText(text);
    // The status palette always starts from the window's own, so a later ordinary status drops the
    // red.
    QPalette p = palette();
    if (problem) {
        p.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    }
    status_->setPalette(p);
}

void CatalogSearchWindow::openRow(int row) {
    const CatalogResult* r = model_.result(row);
    if (!r) {
        return;
    }
    // An empty zoom text is sent when no drawing text matched.
    emit openRequested(r->path, zoomText(*r).value_or(QString()));
}

bool CatalogSearchWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == query_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter opens the result chosen in the list, else the best one; typed ahead of the
            // answer, it waits for it.
            if (typingPause_.isActive()) {
                // Enter while the pause timer runs searches the text just typed, so the result
                // opened belongs to it.
                startSearch();
            }
            // While an answer is still pending, the open is deferred to takeAnswer.
            if (searching()) {
                openOnAnswer_ = true;
                return true;
            }
            const QModelIndex current = list_->currentIndex();
            // With no results, openRow(0) finds no row and does nothing.
            openRow(current.isValid() ? current.row() : 0);
            return true;
        }
        // Down moves focus from the query line into the list at its first row; returning true
        // keeps the line edit from handling the key.
        if (key->key() == Qt::Key_Down && model_.rowCount() > 0) {
            list_->setFocus(Qt::TabFocusReason);
            list_->setCurrentIndex(model_.index(0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CatalogSearchWindow::keyPressEvent(QKeyEvent* event) {
    // Escape reaches here when the focused child does not take it, and it closes the window.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace planora
