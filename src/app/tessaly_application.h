#pragma once

#include <QApplication>
#include <QTranslator>

class QLocale;

namespace tessaly::app {

// The application object. Handlers guard their own bodies (runGuarded); this is the last line for anything
// that still escapes an event handler: it is shown in the default error box and the event loop goes on.
class TessalyApplication : public QApplication {
public:
    TessalyApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator mQtTranslator;
};

// Loads Qt's own translations for the locale (the standard buttons of message boxes: 예 / 아니요 / 확인 under
// Korean) into translator and installs it. The program's own texts are Korean in every locale and are not
// translated. False when Qt has no translation for the locale (English buttons then).
bool installQtTranslations(QCoreApplication& application, QTranslator& translator, const QLocale& locale);

}  // namespace tessaly::app
