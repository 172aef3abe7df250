#pragma once

#include <QString>

namespace pressbird {

// $XDG_CONFIG_HOME/Pressbird, with ~/.config when the variable is unset or
// empty: the settings file, the activity log and the copies of rules that
// could not be loaded. Only named here; settingsFilePath() makes it.
QString settingsFolder();

// settingsFolder()/settings.sqlite3. Creates the folder when it can; opening
// the store reports the folder that could not be made.
QString settingsFilePath();

// The run-at-log-on entry the start-up question writes:
// $XDG_CONFIG_HOME/autostart/Pressbird.desktop.
QString autostartEntryPath();

} // namespace pressbird
