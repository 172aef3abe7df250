#pragma once

#include "ruleoptions.h"

#include <QHash>

namespace pressbird {

class Settings;

// How often each rule with a limit in all has pressed since it was last
// switched on, kept in the settings file so that a restart does not let it
// press more than its limit. Only such rules have a row.
class PressTotals final {
public:
    explicit PressTotals(Settings &settings)
        : m_settings(settings) {}

    void load();
    int count(const RuleKey &rule) const { return m_counts.value(rule); }
    // One more press of the rule; the count now, saved with save(): the scan
    // that counts never waits for the disk.
    int pressed(const RuleKey &rule);
    // Saves the counts changed since the last save; a refused save keeps
    // them for this run.
    void save();
    // The rule starts again from none (switched off by its limit, deleted).
    void reset(const RuleKey &rule);

private:
    Settings &m_settings;
    QHash<RuleKey, int> m_counts;
    bool m_unsaved = false;
};

} // namespace pressbird
