#pragma once

#include <memory>

#include <QByteArray>

class QSettings;

namespace tessaly::app {

// What the main window keeps between runs. Each part is empty until a run has kept it (a first run), and a part
// that cannot be used (a damaged settings file) is passed over, as if it were empty.
struct WindowMemory {
    QByteArray geometry;         // the window's place, size and state (QWidget::saveGeometry)
    QByteArray browserSplit;     // the photo browser beside the composition (QSplitter::saveState)
    QByteArray folderSplit;      // the folder tree above the photo list
    QByteArray lastPhotoFolder;  // the folder photos were last chosen from, as the file system's bytes
    bool keepFaces = true;       // placed photos framed to keep the faces found in them ("얼굴 맞춤"), or centred
};

// The client's settings: QSettings under the application's organisation and application names, which Qt keeps in
// $XDG_CONFIG_HOME/Tessaly/Tessaly.conf (by default ~/.config/Tessaly/Tessaly.conf).
[[nodiscard]] std::shared_ptr<QSettings> applicationSettings();

[[nodiscard]] WindowMemory readWindowMemory(const QSettings& settings);
// Writes the memory and makes sure it is on disk.
void writeWindowMemory(QSettings& settings, const WindowMemory& memory);

}  // namespace tessaly::app
