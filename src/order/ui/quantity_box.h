#pragma once

#include <QAbstractSpinBox>

namespace tessaly::order::ui {

// The quantity box: a whole number without bounds. Typing enters only digits and editing keys; the arrow keys and
// buttons, PageUp and PageDown, and each wheel notch (with Ctrl too) add or subtract 1; pasted text is taken as it
// is. The text is never reformatted, so "007" reaches the cart record as typed.
class QuantityBox : public QAbstractSpinBox {
    Q_OBJECT
   public:
    explicit QuantityBox(QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    void setText(const QString& text);

    void stepBy(int steps) override;
    [[nodiscard]] QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

   protected:
    [[nodiscard]] StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

}  // namespace tessaly::order::ui
