#include "order/ui/quantity_box.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "order/order_naming.h"

namespace tessaly::order {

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

}  // namespace tessaly::order
