#pragma once

#include <QApplication>
#include <QTranslator>

namespace tessaly::app {

// The names the client's settings are kept under (see applicationSettings()).
inline constexpr char kOrganisationName[] = "Tessaly";
inline constexpr char kApplicationName[] = "Tessaly";

// The application object. Handlers guard their own bodies (runGuarded); this is the last line for anything
// that still escapes an event handler: it is shown in the default error box and the event loop goes on.
class TessalyApplication : public QApplication {
   public:
    TessalyApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

   private:
    QTranslator mQtTranslator;
};

}  // namespace tessaly::app
