// The status line at the bottom of the main window: six parts. Format, date, size and layer
// count stand at the right edge, each as wide as its longest usual text (or its text, when that
// is longer) in the status line's font, so that they fit at any font size and scale factor;
// before them the file name part, about twenty characters wide; part 0, without a border, has
// the rest. A window too narrow for all of them takes the room from part 0 first, then from the
// file name.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include <array>

class QLabel;

namespace planora {

class StatusLine : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kParts = 6;

    explicit StatusLine(QWidget* parent = nullptr);

    // The file name part shows a name too long for it cut with "…" and the whole name as its
    // tooltip; text() gives the whole text of every part.
    void setText(int part, const QString& text);
    QString text(int part) const;
    // The rectangle of one part inside the status line.
    QRect partRect(int part) const;

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showText(int part);
    // The width part 1 to 5 asks for.
    int wantedWidth(int part) const;
    std::array<QRect, kParts> partRects() const;
    void placeParts();

    std::array<QLabel*, kParts> labels_{};
    std::array<QString, kParts> texts_{};
};

}  // namespace planora
