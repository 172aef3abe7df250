#include "ruleoptionswindow.h"

#include "programtitle.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace pressbird {

namespace {

QSpinBox *limitBox(const QString &name, QWidget *parent) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, RuleOptions::kMostPresses);
    // 0 is the box's lowest value and means what a rule always did.
    box->setSpecialValueText(QStringLiteral("no limit"));
    return box;
}

QLineEdit *textBox(const QString &name, const QString &placeholder, QWidget *parent) {
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setPlaceholderText(placeholder);
    return box;
}

// What the page must have and lack, in one cell.
QString pageText(const RuleOptions &options) {
    QStringList said;
    if (!options.pageHas.isEmpty())
        said.append(QStringLiteral("has \"%1\"").arg(options.pageHas));
    if (!options.pageLacks.isEmpty())
        said.append(QStringLiteral("lacks \"%1\"").arg(options.pageLacks));
    return said.join(QStringLiteral(", "));
}

QString listWord(RuleListKind list) {
    return list == RuleListKind::Links ? QStringLiteral("link") : QStringLiteral("button");
}

} // namespace

RuleOptionsWindow::RuleOptionsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_list(new QTreeWidget(this))
    , m_sites(new QLineEdit(this))
    , m_perLoad(limitBox(QStringLiteral("PerLoad"), this))
    , m_perHour(limitBox(QStringLiteral("PerHour"), this))
    , m_perTotal(limitBox(QStringLiteral("PerTotal"), this))
    , m_notify(new QCheckBox(QStringLiteral("Notify me when it presses"), this))
    , m_sound(new QCheckBox(QStringLiteral("with a sound"), this))
    , m_reload(new QSpinBox(this))
    , m_hours(textBox(QStringLiteral("Hours"),
                      QStringLiteral("always; or Mon-Fri 08:00-18:00, Sat 22:00-02:00"), this))
    , m_pageHas(textBox(QStringLiteral("PageHas"), QStringLiteral("any page"), this))
    , m_pageLacks(textBox(QStringLiteral("PageLacks"), QStringLiteral("any page"), this))
    , m_apply(new QPushButton(QStringLiteral("Apply"), this))
    , m_problem(new QLabel(this)) {
    setObjectName(QStringLiteral("RuleOptionsWindow"));
    setWindowTitle(QStringLiteral("%1 Rule Options").arg(kProgramTitle));
    m_list->setObjectName(QStringLiteral("Rules"));
    m_list->setHeaderLabels({QStringLiteral("List"), QStringLiteral("Rule"),
                             QStringLiteral("Sites"), QStringLiteral("Limits"),
                             QStringLiteral("Notify"), QStringLiteral("Reload"),
                             QStringLiteral("Hours"), QStringLiteral("Page")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->header()->setStretchLastSection(false);
    m_sites->setObjectName(QStringLiteral("Sites"));
    m_sites->setPlaceholderText(QStringLiteral("everywhere; or example.com, *.example.com/watch"));
    m_notify->setObjectName(QStringLiteral("Notify"));
    m_sound->setObjectName(QStringLiteral("Sound"));
    m_reload->setObjectName(QStringLiteral("Reload"));
    m_reload->setRange(0, RuleOptions::kMostReloadSeconds);
    m_reload->setSpecialValueText(QStringLiteral("never"));
    m_reload->setSuffix(QStringLiteral(" s"));
    for (QLineEdit *text : {m_pageHas, m_pageLacks})
        text->setMaxLength(int(RuleOptions::kMostPageTextChars));
    m_apply->setObjectName(QStringLiteral("Apply"));
    m_problem->setObjectName(QStringLiteral("Problem"));
    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);

    auto *editor = new QGroupBox(QStringLiteral("The selected rule"), this);
    auto *form = new QFormLayout(editor);
    form->addRow(QStringLiteral("Sites:"), m_sites);
    form->addRow(QStringLiteral("At most, per page load:"), m_perLoad);
    form->addRow(QStringLiteral("At most, per hour:"), m_perHour);
    form->addRow(QStringLiteral("At most, in all (then it unticks):"), m_perTotal);
    form->addRow(QStringLiteral("Reload a tab of its sites, every:"), m_reload);
    form->addRow(QStringLiteral("Hours:"), m_hours);
    form->addRow(QStringLiteral("Only on a page that has:"), m_pageHas);
    form->addRow(QStringLiteral("...and lacks:"), m_pageLacks);
    auto *notify = new QHBoxLayout;
    notify->addWidget(m_notify);
    notify->addWidget(m_sound);
    notify->addStretch(1);
    form->addRow(notify);
    form->addRow(m_apply);
    form->addRow(m_problem);
    auto *explanation = new QLabel(
        QStringLiteral("A rule presses only on the sites listed (a host, *. and a host for every "
                       "host below it, a path after it if you like; none: everywhere), in its "
                       "hours, on a page with (or without) the text given, no more often than its "
                       "limits, and with a desktop notification if you ask for one. With a "
                       "reload, a tab of its sites where it finds nothing to press is reloaded "
                       "that often, until it presses there. A change is saved at once and "
                       "applies from the next press."),
        this);
    explanation->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(editor);
    layout->addWidget(explanation);
    resize(760, 640);
    editor->setEnabled(false);
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this, editor] {
        editor->setEnabled(m_list->currentItem() != nullptr);
        showSelected();
    });
    connect(m_apply, &QPushButton::clicked, this, &RuleOptionsWindow::apply);
    for (QLineEdit *text : {m_sites, m_hours, m_pageHas, m_pageLacks})
        connect(text, &QLineEdit::returnPressed, this, &RuleOptionsWindow::apply);
    // A sound is the notification's.
    connect(m_sound, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_notify->setChecked(true);
    });
    connect(m_notify, &QCheckBox::toggled, this, [this](bool on) {
        if (!on)
            m_sound->setChecked(false);
    });
}

void RuleOptionsWindow::showRules(const QList<Row> &rows) {
    const int selected =
        m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    const std::optional<RuleKey> keep = selected >= 0 && selected < m_rows.size()
                                            ? std::optional(m_rows.at(selected).rule)
                                            : std::nullopt;
    m_rows = rows;
    const QSignalBlocker quiet(m_list);
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    QTreeWidgetItem *current = nullptr;
    for (const Row &row : m_rows) {
        auto *item = new QTreeWidgetItem(
            {listWord(row.rule.list), row.rule.entry,
             row.options.sites.isEmpty() ? QStringLiteral("everywhere")
                                         : sitesText(row.options.sites),
             limitText(row.options), row.options.notify ? notifyText(row.options) : QString(),
             row.options.reloadSeconds > 0 ? QStringLiteral("%1 s").arg(row.options.reloadSeconds)
                                           : QString(),
             row.options.hours.text(), pageText(row.options)});
        items.append(item);
        if (keep && row.rule == *keep)
            current = item;
    }
    m_list->addTopLevelItems(items);
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    m_list->setCurrentItem(current);
    showSelected();
}

void RuleOptionsWindow::showSelected() {
    m_problem->clear();
    const int index =
        m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    const RuleOptions options = index >= 0 ? m_rows.at(index).options : RuleOptions();
    m_sites->setText(sitesText(options.sites));
    m_perLoad->setValue(options.perLoad);
    m_perHour->setValue(options.perHour);
    m_perTotal->setValue(options.perTotal);
    m_notify->setChecked(options.notify);
    m_sound->setChecked(options.sound);
    m_reload->setValue(options.reloadSeconds);
    m_hours->setText(options.hours.text());
    m_pageHas->setText(options.pageHas);
    m_pageLacks->setText(options.pageLacks);
}

void RuleOptionsWindow::apply() {
    const int index =
        m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
    if (index < 0)
        return;
    std::variant<QList<SitePattern>, QString> sites = parseSites(m_sites->text());
    if (const QString *why = std::get_if<QString>(&sites)) {
        m_problem->setText(*why);
        return;
    }
    std::variant<RuleHours, QString> hours = RuleHours::parse(m_hours->text());
    const std::variant<int, QString> reload = parseReload(QString::number(m_reload->value()));
    const std::variant<QString, QString> pageHas =
        parsePageText(m_pageHas->text(), QStringLiteral("The text a page must have"));
    const std::variant<QString, QString> pageLacks =
        parsePageText(m_pageLacks->text(), QStringLiteral("The text a page must lack"));
    for (const QString *why : std::initializer_list<const QString *>{
             std::get_if<QString>(&hours), std::get_if<QString>(&reload),
             pageHas.index() == 1 ? &std::get<1>(pageHas) : nullptr,
             pageLacks.index() == 1 ? &std::get<1>(pageLacks) : nullptr}) {
        if (why) {
            m_problem->setText(*why);
            return;
        }
    }
    RuleOptions options;
    options.sites = std::get<QList<SitePattern>>(std::move(sites));
    options.perLoad = m_perLoad->value();
    options.perHour = m_perHour->value();
    options.perTotal = m_perTotal->value();
    options.notify = m_notify->isChecked() || m_sound->isChecked();
    options.sound = m_sound->isChecked();
    options.reloadSeconds = std::get<int>(reload);
    options.hours = std::get<RuleHours>(std::move(hours));
    options.pageHas = std::get<0>(pageHas);
    options.pageLacks = std::get<0>(pageLacks);
    if (const std::optional<QString> why = conflictIn(options)) {
        m_problem->setText(*why);
        return;
    }
    // A copy: the answer to the signal may show the rules anew.
    const RuleKey rule = m_rows.at(index).rule;
    Q_EMIT changed(rule, options);
}

} // namespace pressbird
