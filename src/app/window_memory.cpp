/*
 * Keeps the main window's remembered state in the client's QSettings, one fixed key per
 * WindowMemory field. Reading gives an empty byte array for an absent key and true for an absent
 * keepFaces; writing stores every field and syncs at once.
 */
#include "app/window_memory.h"

#include <QSettings>

#include "app/tessaly_application.h"

namespace tessaly::app {

namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kBrowserSplitKey = QStringLiteral("window/browserSplit");
const QString kFolderSplitKey = QStringLiteral("window/folderSplit");
const QString kLastPhotoFolderKey = QStringLiteral("photos/lastFolder");
const QString kKeepFacesKey = QStringLiteral("photos/keepFaces");

}  // namespace

// Each call makes a new QSettings object over the same native user-scope store, named as the
// application object names itself.
std::shared_ptr<QSettings> applicationSettings() {
    return std::make_shared<QSettings>(QSettings::NativeFormat,
                                       QSettings::UserScope,
                                       QString::fromUtf8(kOrganisationName),
                                       QString::fromUtf8(kApplicationName));
}

WindowMemory readWindowMemory(const QSettings& settings) {
    return {
        .geometry = settings.value(kGeometryKey).toByteArray(),
        .browserSplit = settings.value(kBrowserSplitKey).toByteArray(),
        .folderSplit = settings.value(kFolderSplitKey).toByteArray(),
        .lastPhotoFolder = settings.value(kLastPhotoFolderKey).toByteArray(),
        .keepFaces = settings.value(kKeepFacesKey, true).toBool(),
    };
}

void writeWindowMemory(QSettings& settings, const WindowMemory& memory) {
    settings.setValue(kGeometryKey, memory.geometry);
    settings.setValue(kBrowserSplitKey, memory.browserSplit);
    settings.setValue(kFolderSplitKey, memory.folderSplit);
    // Bytes, not text: a folder whose name is not UTF-8 comes back as it is.
    settings.setValue(kLastPhotoFolderKey, memory.lastPhotoFolder);
    settings.setValue(kKeepFacesKey, memory.keepFaces);
    // Flushes now instead of waiting for the QSettings object to be destroyed, so the values are
    // on disk when this returns.
    settings.sync();
}

}  // namespace tessaly::app
