#include "uninstall.h"

#include "externalextensions.h"
#include "hostmanifests.h"
#include "settingspath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pressbird {

QList<UserFile> userFiles(const BrowserFolders &folders, const QString &runtimeFolder) {
    using Kind = UserFile::Kind;
    QList<UserFile> files;
    for (const QString &manifest : hostManifestFiles(folders))
        files.append(
            {manifest, QStringLiteral("the Connector's host manifest"), Kind::Integration});
    for (const QString &file : userExternalExtensionFiles(folders))
        files.append(
            {file, QStringLiteral("the Connector's external-extension file"), Kind::Integration});
    files.append(
        {autostartEntryPath(), QStringLiteral("the run-at-log-on entry"), Kind::Integration});
    if (!runtimeFolder.isEmpty())
        files.append({runtimeFolder, QStringLiteral("the runtime folder"), Kind::Integration});
    files.append({settingsFolder(), QStringLiteral("your settings and activity"), Kind::Settings});
    files.append({folders.dataHome + u"/Pressbird"_qs,
                  QStringLiteral("pressbird-browser's browser profiles"), Kind::Profiles});
    return files;
}

namespace {

// A link is taken away itself, never what it points at.
bool removeEntry(const QString &path, QString *why) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        if (QDir(path).removeRecursively())
            return true;
        *why = QStringLiteral("not everything in it could be removed");
        return false;
    }
    QFile file(path);
    if (file.remove())
        return true;
    *why = file.errorString();
    return false;
}

} // namespace

UninstallReport uninstall(const QList<UserFile> &files, bool settings, bool profiles) {
    UninstallReport report;
    for (const UserFile &file : files) {
        if (!QFileInfo(file.path).exists() && !QFileInfo(file.path).isSymLink())
            continue;
        const bool asked = file.kind == UserFile::Kind::Integration ||
                           (file.kind == UserFile::Kind::Settings && settings) ||
                           (file.kind == UserFile::Kind::Profiles && profiles);
        if (!asked) {
            const QString option = file.kind == UserFile::Kind::Settings
                                       ? QStringLiteral("--settings")
                                       : QStringLiteral("--profiles");
            report.done.append(
                QStringLiteral("kept %1 (%2; %3 removes it)").arg(file.path, file.what, option));
            continue;
        }
        // pressbird-ctl itself makes the runtime folder it looks into.
        const bool empty = QFileInfo(file.path).isDir() &&
                           QDir(file.path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                   QDir::System | QDir::Hidden);
        QString why;
        if (!removeEntry(file.path, &why))
            report.failed.append(
                QStringLiteral("%1 (%2) could not be removed: %3").arg(file.path, file.what, why));
        else if (!empty)
            report.done.append(QStringLiteral("removed %1 (%2)").arg(file.path, file.what));
    }
    return report;
}

} // namespace pressbird
