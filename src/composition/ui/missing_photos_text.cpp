/*
 * Builds the missing-photos message: the lead text from compose's messages, then each path on its
 * own line, decoded by QFile::decodeName from the file system's bytes.
 */
#include "composition/ui/missing_photos_text.h"

#include <QByteArray>
#include <QFile>
#include <QLatin1Char>

#include "compose/messages.h"

namespace tessaly::composition::ui {

QString missingPhotosText(const std::vector<std::string>& paths) {
    QString text = QString::fromUtf8(compose::kPhotosNotRestoredMessage);
    for (const std::string& path : paths) {
        text += QLatin1Char('\n') + QFile::decodeName(QByteArray::fromStdString(path));
    }
    return text;
}

}  // namespace tessaly::composition::ui
