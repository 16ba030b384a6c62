#pragma once

class QCoreApplication;
class QLocale;
class QTranslator;

namespace tessaly::widgets {

// Loads Qt's own translations for the locale (the standard buttons of message boxes: 예 / 아니요 / 확인 under
// Korean) into translator and installs it. The program's own texts are Korean in every locale and are not
// translated. False when Qt has no translation for the locale (English buttons then).
bool installQtTranslations(QCoreApplication& application, QTranslator& translator, const QLocale& locale);

}  // namespace tessaly::widgets
