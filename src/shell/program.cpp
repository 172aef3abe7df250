#include "program.h"

#include "messageboxes.h"
#include "preferenceverbs.h"
#include "programtitle.h"
#include "rulelistwidget.h"
#include "shortened.h"
#include "traycontroller.h"
#include "usernotifier.h"

namespace pressbird {

Program::Program(Platform platform)
    : m_settings(platform.store, platform.settingsFolder)
    , m_preferences(m_settings)
    , m_ruleOptions(m_settings)
    , m_pressTotals(m_settings)
    , m_activity(platform.activityLogPath)
    , m_form(m_settings, m_timer, platform.messages)
    , m_pause(platform.clock, platform.yielder)
    , m_engine(platform.browser, *m_form.ListClick(), *m_form.ListPush(), platform.yielder, m_pause)
    , m_previewEngine(platform.browser, *m_form.ListClick(), *m_form.ListPush(), platform.yielder,
                      m_pause)
    , m_cycle(m_engine, platform.yielder, m_timer)
    , m_shell(m_form, {m_settings, m_cycle, platform.messages, platform.tray, platform.autostart,
                       platform.urlOpener, platform.helpPage})
    , m_commands({m_form, m_cycle, m_previewEngine, m_engine, platform.browser, m_activity,
                  m_preferences, m_ruleOptions, platform.helpPage,
                  [this] { m_shell.trayController().Restore(); }, platform.installer})
    , m_notifier(platform.notifier) {
    const auto tell = [&messages = platform.messages](const QString &text) {
        messages.inform(text, kProgramTitle.toString());
    };
    m_settings.setReporter(tell);
    m_activity.setReporter(tell);
    m_ruleOptions.load();
    m_pressTotals.load();
    m_engine.setRuleOptions(&m_ruleOptions, &m_pressLimits);
    m_previewEngine.setRuleOptions(&m_ruleOptions, &m_pressLimits);
    m_engine.setWatching(&m_pressTotals, &m_tabReloads, &m_rhythm);
    m_previewEngine.setWatching(&m_pressTotals, &m_tabReloads, nullptr);
    m_timer.setSpread([this](int ms) { return m_rhythm.intervalMs(ms); });
    // A rule unticked by the user no longer keeps the tabs it pressed in
    // from its reloads: ticked again, it reloads them again.
    for (RuleListWidget *list : {m_form.ListClick(), m_form.ListPush()})
        QObject::connect(list, &RuleListWidget::Click, &m_form, [this] {
            m_tabReloads.keepPressed([this](const RuleKey &rule) { return ticked(rule); });
        });
    QObject::connect(
        &m_form, &Form1::ruleRemoved, &m_form,
        [this](bool linkList, const QString &entry) { forgetRemovedRule(linkList, entry); });
    m_engine.setPressObserver([this](const ActivityEntry &press) { recordPress(press); });
    m_engine.setReloadObserver([this](const ActivityEntry &reload) { recordReload(reload); });
    // Before the scan's first walk: a change from pressbird-ctl or the
    // Preferences window applies from the next scan on.
    QObject::connect(&m_cycle, &ScanCycle::scanStarted, &m_cycle, [this] { applyPreferences(); });
    m_writePresses.setSingleShot(true);
    QObject::connect(&m_writePresses, &QTimer::timeout, &m_writePresses,
                     [this] { writePresses(); });
}

Program::~Program() = default;

void Program::applyPreferences() {
    const PageOptions options = pageOptionsOf(m_preferences.pages());
    m_engine.setPageOptions(options);
    m_previewEngine.setPageOptions(options);
    m_rhythm.setHuman(m_preferences.humanRhythm());
}

bool Program::ticked(const RuleKey &rule) const {
    const RuleListWidget &list =
        rule.list == RuleListKind::Links ? *m_form.ListClick() : *m_form.ListPush();
    for (std::int16_t i = 0; i < list.count(); ++i)
        if (list.ticked(i).value_or(false) && list.text(i) == rule.entry)
            return true;
    return false;
}

// The options go with the last line of their text: an equal line left is
// the same rule still.
void Program::forgetRemovedRule(bool linkList, const QString &entry) {
    const RuleListWidget &list = linkList ? *m_form.ListClick() : *m_form.ListPush();
    for (std::int16_t i = 0; i < list.count(); ++i)
        if (list.text(i) == entry)
            return;
    m_ruleOptions.forget(ruleKeyOf(linkList, entry));
    m_pressTotals.reset(ruleKeyOf(linkList, entry));
    m_commands.rulesChanged();
}

// Written from the event loop, after the scan's step that pressed, so a slow
// disk never holds the scan.
void Program::recordPress(const ActivityEntry &press) {
    m_unwrittenPresses.append(press);
    m_writePresses.start(0);
    const RuleOptions *options = m_ruleOptions.find(ruleKeyOf(press.link, press.entry));
    if (!m_notifier || !options || !options->notify)
        return;
    // Shortened first: an element's text can be megabytes.
    const QString element = shortened(press.element, ActivityLog::kMaxFieldChars).simplified();
    const QString body = QStringLiteral("%1\n%2").arg(press.pageTitle, press.pageAddress);
    // A match the page kept from the pointer is told, without the sound a
    // press rings.
    if (press.outcome.startsWith(kNotPressed))
        m_notifier->notify(QStringLiteral("Not pressed (%1): \"%2\"")
                               .arg(press.outcome.mid(kNotPressed.size()), element),
                           body);
    else if (options->sound)
        m_notifier->notifyWithSound(QStringLiteral("Pressed \"%1\"").arg(element), body);
    else
        m_notifier->notify(QStringLiteral("Pressed \"%1\"").arg(element), body);
}

void Program::recordReload(const ActivityEntry &reload) {
    m_unwrittenReloads.append(reload);
    m_writePresses.start(0);
}

void Program::writePresses() {
    for (const ActivityEntry &reload : std::exchange(m_unwrittenReloads, {}))
        m_activity.append(reload);
    for (const ActivityEntry &press : std::exchange(m_unwrittenPresses, {})) {
        m_activity.append(press);
        switchOffIfDone(press);
    }
    m_pressTotals.save();
    m_commands.pressed();
}

// Every line of the rule goes off, as the user's untick would, and is saved
// as any tick is; its count starts afresh for when it is ticked again.
void Program::switchOffIfDone(const ActivityEntry &press) {
    const RuleKey rule = ruleKeyOf(press.link, press.entry);
    const RuleOptions *options = m_ruleOptions.find(rule);
    if (!options || options->perTotal <= 0 || m_pressTotals.count(rule) < options->perTotal)
        return;
    RuleListWidget &list = press.link ? *m_form.ListClick() : *m_form.ListPush();
    for (std::int16_t i = 0; i < list.count(); ++i)
        if (list.text(i) == press.entry)
            list.setTicked(i, false);
    m_form.ListUpdate();
    m_pressTotals.reset(rule);
    m_tabReloads.keepPressed([this](const RuleKey &each) { return ticked(each); });
    ActivityEntry said = press;
    said.time = QDateTime::currentDateTime();
    said.element.clear();
    said.outcome = QStringLiteral("switched off: %1 presses in all").arg(options->perTotal);
    m_activity.append(said);
    m_commands.rulesChanged();
}

} // namespace pressbird
