#include "settingspath.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace pressbird {

QString settingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Pressbird");
}

// Pressbird's own folder holds the user's rules: only they may look into it.
QString settingsFilePath() {
    const QString folder = settingsFolder();
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
    return folder + QStringLiteral("/settings.sqlite3");
}

QString autostartEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/Pressbird.desktop");
}

} // namespace pressbird
