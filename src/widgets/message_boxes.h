#pragma once

#include <QString>

class QWidget;

namespace tessaly::widgets {

// The application title: task-bar text and caption of the application's own message form and error box.
inline constexpr char kApplicationTitle[] = "테살리 분할사진";

// A plain box without icon and one OK button; without a caption the title bar is empty.
void showPlainMessage(QWidget* parent, const QString& text, const QString& caption = QString());
// A plain box like showPlainMessage whose text the user can select and copy, with the mouse or the keyboard: for a
// text to take elsewhere, such as an address.
void showSelectableMessage(QWidget* parent, const QString& text, const QString& caption);
// Warning icon, title "Warning", Yes (default) and No. True for Yes.
[[nodiscard]] bool askWarningYesNo(QWidget* parent, const QString& text);
// The application's own message form: application title, no icon, one "OK" button, centred on the screen.
void showAppMessage(QWidget* parent, const QString& text);
// The default error box for failures no handler catches: error icon, application title, the error's text.
void showErrorBox(QWidget* parent, const QString& text);

// A button caption as it is read out: without its keyboard mnemonic ("&Yes" and "예(&Y)" read "Yes" and "예").
[[nodiscard]] QString captionWithoutMnemonic(const QString& text);

// The Korean lead of the error box when a photo file cannot be read; the decoder's own reason follows it.
inline constexpr char kPhotoCannotBeRead[] = "사진을 불러올 수 없습니다.";
// The error box for a failure the user meets in their own language first: the lead sentence, then on its own
// line the reason as the library or the system gave it.
void showErrorBox(QWidget* parent, const char* lead, const QString& reason);

// The error box's text: a full stop is added when the last character sorts after the full stop.
[[nodiscard]] QString errorTextWithFullStop(const QString& text);

}  // namespace tessaly::widgets
