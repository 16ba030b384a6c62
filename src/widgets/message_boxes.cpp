/*
 * Builds the application's modal message and error boxes on QMessageBox; each runs with exec, so
 * the caller waits for the user. Every box gets an accessible name, and every button gets one from
 * its caption with the mnemonic stripped, so screen readers do not read the ampersand markers.
 */
#include "widgets/message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>

namespace tessaly::widgets {

namespace {

// Called after the buttons exist, since buttons() lists only those already added.
void nameButtons(QMessageBox& box) {
    for (QAbstractButton* button : box.buttons()) {
        button->setAccessibleName(captionWithoutMnemonic(button->text()));
    }
}

}  // namespace

QString captionWithoutMnemonic(const QString& text) {
    // Translations for languages without Latin letters carry the mnemonic as a suffix: "예(&Y)".
    static const QRegularExpression suffix(QStringLiteral("\\s*\\(&[^)]\\)$"));
    QString caption = text;
    caption.remove(suffix);
    // An escaped "&&" is parked as \x01 so that the next step drops only mnemonic markers, then it
    // is turned into one literal "&": "Save && &Quit" reads "Save & Quit".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

void showPlainMessage(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    // Without a caption, the text names the box for assistive tools.
    box.setAccessibleName(caption.isEmpty() ? text : caption);
    nameButtons(box);
    box.exec();
}

void showSelectableMessage(QWidget* parent, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
    // Plain text, so characters such as "<" in an address show and copy as written.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setAccessibleName(caption.isEmpty() ? text : caption);
    nameButtons(box);
    box.exec();
}

bool askWarningYesNo(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    box.setAccessibleName(QStringLiteral("Warning"));
    nameButtons(box);
    return box.exec() == QMessageBox::Yes;
}

void showAppMessage(QWidget* parent, const QString& text) {
    // A custom button instead of the standard Ok, so its caption stays "OK" whatever Qt
    // translation is installed.
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setAccessibleName(QString::fromUtf8(kApplicationTitle));
    nameButtons(box);
    // Sized first, so rect() holds the final size when the box is centred on the primary screen's
    // available area.
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        box.move(screen->availableGeometry().center() - box.rect().center());
    }
    box.exec();
}

QString errorTextWithFullStop(const QString& text) {
    // This compares UTF-16 code units: "Disk full" becomes "Disk full.", while a text ending in
    // ".", "!" or ")" stays as it is.
    if (!text.isEmpty() && text.back() > QChar('.')) {
        return text + QChar('.');
    }
    return text;
}

void showErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical,
                    QString::fromUtf8(kApplicationTitle),
                    errorTextWithFullStop(text),
                    QMessageBox::Ok,
                    parent);
    box.setAccessibleName(QString::fromUtf8(kApplicationTitle));
    nameButtons(box);
    box.exec();
}

void showErrorBox(QWidget* parent, const char* lead, const QString& reason) {
    // The lead and the reason sit on separate lines; the full-stop rule looks only at the end of
    // the reason.
    showErrorBox(parent, QString::fromUtf8(lead) + QLatin1Char('\n') + reason);
}

}  // namespace tessaly::widgets
