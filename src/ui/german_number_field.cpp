#include "german_number_field.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

namespace planora {

namespace {

// Turns a typed '.' into a typed ',' before the field reads it.
class PointAsDecimalComma final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text() != QLatin1String(".")) {
            return false;
        }
        QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, key->modifiers(), QStringLiteral(","),
                        key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(watched, &comma);
        return true;
    }
};

}  // namespace

void useGermanNumbers(QAbstractSpinBox* box) {
    box->setLocale(QLocale(QLocale::German, QLocale::Germany));
    // Keys reach the field's line edit when it has the focus, the box itself when sent to it.
    auto* filter = new PointAsDecimalComma(box);
    box->installEventFilter(filter);
    if (auto* edit = box->findChild<QLineEdit*>()) {
        edit->installEventFilter(filter);
    }
}

}  // namespace planora
