#include "order/ui/quantity_box.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include "order/order_naming.h"

namespace tessaly::order::ui {

QuantityBox::QuantityBox(QWidget* parent) : QAbstractSpinBox(parent) {
    setText(QStringLiteral("0"));
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
}

QString QuantityBox::text() const {
    return lineEdit()->text();
}

void QuantityBox::setText(const QString& newText) {
    lineEdit()->setText(newText);
}

void QuantityBox::stepBy(int steps) {
    // Text that is not a whole number counts as 0, as at the start.
    const long long value = parseQuantity(text().toStdString()) + steps;
    setText(QString::number(value));
    selectAll();
}

QValidator::State QuantityBox::validate(QString&, int&) const {
    return QValidator::Acceptable;
}

void QuantityBox::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled QuantityBox::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

void QuantityBox::keyPressEvent(QKeyEvent* event) {
    // Page keys step by one like the arrows: a quantity is counted, never jumped through by tens.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        stepBy(event->key() == Qt::Key_PageUp ? 1 : -1);
        event->accept();
        return;
    }
    const QString typed = event->text();
    const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (!command && !typed.isEmpty() && typed.at(0).isPrint()) {
        for (QChar c : typed) {
            if (c < QChar('0') || c > QChar('9')) {
                event->accept();  // swallowed: no sign, no blank, no letters
                return;
            }
        }
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void QuantityBox::wheelEvent(QWheelEvent* event) {
    // Ctrl with the wheel would step by ten; each notch is one print, whatever the modifiers.
    if ((event->modifiers() & Qt::ControlModifier) == 0) {
        QAbstractSpinBox::wheelEvent(event);
        return;
    }
    QWheelEvent plain(event->position(),
                      event->globalPosition(),
                      event->pixelDelta(),
                      event->angleDelta(),
                      event->buttons(),
                      event->modifiers() & ~Qt::ControlModifier,
                      event->phase(),
                      event->inverted(),
                      event->source(),
                      event->pointingDevice());
    QAbstractSpinBox::wheelEvent(&plain);
    event->setAccepted(plain.isAccepted());
}

}  // namespace tessaly::order::ui
