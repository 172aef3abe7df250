#include "presstotals.h"

#include "ruleoptionsbook.h"
#include "settings.h"

namespace pressbird {

void PressTotals::load() {
    m_counts.clear();
    for (const SettingRow &row :
         m_settings.sectionRows(kRuleTotalsSection).value_or(SettingRows())) {
        bool number = false;
        const int count = row.value.toInt(&number);
        if (const std::optional<RuleKey> rule = ruleOfStoreKey(row.key);
            rule && number && count > 0)
            m_counts.insert(*rule, std::min(count, RuleOptions::kMostPresses));
    }
}

int PressTotals::pressed(const RuleKey &rule) {
    int &count = m_counts[rule];
    count = std::min(count + 1, RuleOptions::kMostPresses);
    m_unsaved = true;
    return count;
}

void PressTotals::reset(const RuleKey &rule) {
    if (m_counts.remove(rule) > 0) {
        m_unsaved = true;
        save();
    }
}

void PressTotals::save() {
    if (!m_unsaved)
        return;
    m_unsaved = false;
    SettingRows rows;
    for (auto count = m_counts.cbegin(); count != m_counts.cend(); ++count)
        rows.append({ruleStoreKey(count.key()), QString::number(count.value())});
    m_settings.saveSection(kRuleTotalsSection, rows);
}

} // namespace pressbird
