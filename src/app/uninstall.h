#pragma once

#include <QList>
#include <QString>

namespace pressbird {

struct BrowserFolders;

// What Pressbird and pressbird-browser write into a user's folders. The
// program itself is the package's (or cmake --install's) to take away.
struct UserFile {
    enum class Kind {
        Integration, // ties Pressbird into the browsers and the desktop: always taken
        Settings,    // the rules, the preferences and the activity: only when asked
        Profiles,    // pressbird-browser's browser profiles: only when asked
    };
    QString path;
    QString what;
    Kind kind;
};

QList<UserFile> userFiles(const BrowserFolders &folders, const QString &runtimeFolder);

struct UninstallReport {
    QStringList done; // a line for each file removed or kept
    QStringList failed;
};

// Removes the files there are of the kinds asked for (Integration always),
// and says which of the others are kept.
UninstallReport uninstall(const QList<UserFile> &files, bool settings, bool profiles);

} // namespace pressbird
