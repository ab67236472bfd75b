#include "status_line.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>

#include "status_texts.h"

#include <algorithm>

namespace planora {

namespace {

constexpr int kGap = 2;  // space between two framed parts
// Room around a part's text besides the label's margins and frame.
constexpr int kPadding = 6;
// The file name part shows about this many characters before it cuts the name.
constexpr int kFileNameCharacters = 20;

// The longest usual text of each part: the widest digits, the size in kb below 1 MB, a layer
// count of three places.
constexpr const char* kWidestTexts[StatusLine::kParts] = {
    "", "", "0000", "00.00.0000 00:00", "000.000 kb", "Layer an: 000 von 000"};

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Statuszeile"));
    setAutoFillBackground(true);
    // A compact font; the parts take their widths from it.
    QFont small = font();
    small.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    small.setPixelSize(11);
    setFont(small);
    for (int i = 0; i < kParts; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPart%1").arg(i));
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(i == StatusMessagePart ? 4 : 1, 0, 1, 0);
        if (i != StatusMessagePart) {
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        }
        labels_[static_cast<std::size_t>(i)] = label;
    }
}

void StatusLine::setText(int part, const QString& text) {
    if (part < 0 || part >= kParts) {
        return;
    }
    const int before = part == StatusMessagePart ? 0 : wantedWidth(part);
    texts_[static_cast<std::size_t>(part)] = text;
    if (part != StatusMessagePart && wantedWidth(part) != before) {
        placeParts();  // a text longer than the usual one widens its part
    }
    showText(part);
}

void StatusLine::showText(int part) {
    QLabel* label = labels_[static_cast<std::size_t>(part)];
    const QString& text = texts_[static_cast<std::size_t>(part)];
    if (part != StatusFileNamePart) {
        label->setText(text);
        return;
    }
    const int room = label->contentsRect().width();
    const QString shown =
        room > 0 ? label->fontMetrics().elidedText(text, Qt::ElideRight, room) : text;
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

QString StatusLine::text(int part) const {
    if (part < 0 || part >= kParts) {
        return {};
    }
    return texts_[static_cast<std::size_t>(part)];
}

int StatusLine::wantedWidth(int part) const {
    const QLabel* label = labels_[static_cast<std::size_t>(part)];
    const QMargins margins = label->contentsMargins();
    const int frame = margins.left() + margins.right() + 2 * label->frameWidth() + kPadding;
    const QFontMetrics metrics = label->fontMetrics();
    if (part == StatusFileNamePart) {
        return metrics.averageCharWidth() * kFileNameCharacters + frame;
    }
    const QString& text = texts_[static_cast<std::size_t>(part)];
    return std::max(metrics.horizontalAdvance(QString::fromUtf8(kWidestTexts[part])),
                    metrics.horizontalAdvance(text)) +
           frame;
}

std::array<QRect, StatusLine::kParts> StatusLine::partRects() const {
    std::array<int, kParts> widths{};
    int fixed = -kGap;  // the parts from the format on, with the gaps before them
    for (int part = StatusFormatPart; part < kParts; ++part) {
        widths[static_cast<std::size_t>(part)] = wantedWidth(part);
        fixed += widths[static_cast<std::size_t>(part)] + kGap;
    }
    // The file name has what the fixed parts leave, up to its own width; part 0 the rest.
    const int left = std::max(0, width() - fixed - kGap);
    widths[StatusFileNamePart] = std::min(wantedWidth(StatusFileNamePart), left);
    widths[StatusMessagePart] = std::max(0, left - widths[StatusFileNamePart] - kGap);
    std::array<QRect, kParts> rects;
    int x = 0;
    for (int part = 0; part < kParts; ++part) {
        const int w = widths[static_cast<std::size_t>(part)];
        rects[static_cast<std::size_t>(part)] = QRect(x, 2, w, std::max(0, height() - 3));
        x += w + kGap;
    }
    return rects;
}

QRect StatusLine::partRect(int part) const {
    if (part < 0 || part >= kParts) {
        return {};
    }
    return partRects()[static_cast<std::size_t>(part)];
}

QSize StatusLine::sizeHint() const {
    int width = 100;  // some room for the messages
    for (int part = StatusFileNamePart; part < kParts; ++part) {
        width += wantedWidth(part) + kGap;
    }
    return QSize(width, fontMetrics().height() + 8);
}

void StatusLine::placeParts() {
    const auto rects = partRects();
    for (int i = 0; i < kParts; ++i) {
        labels_[static_cast<std::size_t>(i)]->setGeometry(rects[static_cast<std::size_t>(i)]);
    }
}

void StatusLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeParts();
    for (int i = 0; i < kParts; ++i) {
        showText(i);
    }
}

}  // namespace planora
