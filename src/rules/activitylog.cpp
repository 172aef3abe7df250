#include "activitylog.h"

#include "shortened.h"
#include "sqlitefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace pressbird {

namespace {

constexpr const char *kSchema =
    "CREATE TABLE IF NOT EXISTS presses(id INTEGER PRIMARY KEY, time TEXT NOT NULL, "
    "list TEXT NOT NULL, entry TEXT NOT NULL, element TEXT NOT NULL, title TEXT NOT NULL, "
    "address TEXT NOT NULL, browser TEXT NOT NULL, outcome TEXT NOT NULL DEFAULT '', "
    "frame TEXT NOT NULL DEFAULT '')";
// The columns a log written by an earlier release lacks: it gains them, and
// its rows read as plain presses in the page itself.
constexpr const char *kLaterColumns[] = {"outcome", "frame"};

// A row's text in bytes, counted alike when it is written and when it goes.
constexpr const char *kRowBytes = "length(CAST(entry AS BLOB)) + length(CAST(element AS BLOB)) + "
                                  "length(CAST(title AS BLOB)) + length(CAST(address AS BLOB)) + "
                                  "length(CAST(browser AS BLOB)) + length(CAST(outcome AS BLOB)) + "
                                  "length(CAST(frame AS BLOB))";

// What a person would read of a press: a page's texts and addresses can be
// any length.
ActivityEntry keptOf(ActivityEntry entry) {
    for (QString *text : {&entry.entry, &entry.element, &entry.pageTitle, &entry.pageAddress,
                          &entry.browser, &entry.outcome, &entry.frame})
        *text = shortened(*text, ActivityLog::kMaxFieldChars);
    return entry;
}

qint64 textBytesOf(const ActivityEntry &entry) {
    qint64 bytes = 0;
    for (const QString *text : {&entry.entry, &entry.element, &entry.pageTitle, &entry.pageAddress,
                                &entry.browser, &entry.outcome, &entry.frame})
        bytes += text->toUtf8().size();
    return bytes;
}

struct Returned {
    qint64 rows = 0;
    qint64 bytes = 0;
};
// Steps a statement to its end: the rows it returned and their bytes, or
// nullopt on a failure.
std::optional<Returned> stepThrough(SqliteStatement &statement) {
    Returned returned;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        ++returned.rows;
        returned.bytes += statement.columnInt64(0);
    }
    statement.reset();
    return rc == SQLITE_DONE ? std::optional(returned) : std::nullopt;
}

ActivityEntry entryAt(const SqliteStatement &row) {
    return {QDateTime::fromString(row.columnText(0), Qt::ISODateWithMs),
            row.columnText(1) == u"link",
            row.columnText(2),
            row.columnText(3),
            row.columnText(4),
            row.columnText(5),
            row.columnText(6),
            row.columnText(7),
            row.columnText(8)};
}

} // namespace

ActivityLog::ActivityLog(const QString &path)
    : m_path(path) {
    if (m_path.isEmpty() || setAsideIfOversized() || openFile())
        return;
    // A damaged file is kept for whoever wants to look at it; the log starts afresh.
    closeFile();
    if (const std::optional<QString> moved = moveAside(m_path); moved && openFile()) {
        m_pendingReport =
            QStringLiteral("The activity log %1 was damaged. It has been kept as %2, and a new "
                           "log has been started; your rules and settings are not affected.")
                .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(*moved));
        return;
    }
    closeFile();
    fail(QStringLiteral("it cannot be opened"));
}

ActivityLog::~ActivityLog() {
    closeFile();
}

// A log of an earlier release may have grown without bound; reading it
// through would hold the window for minutes, so it is kept as it is and a
// fresh one started. True when that was done.
bool ActivityLog::setAsideIfOversized() {
    const qint64 size = QFileInfo(m_path).size();
    if (size <= kMaxFileBytes)
        return false;
    const std::optional<QString> moved = moveAside(m_path, u"oversized");
    if (!moved || !openFile()) {
        closeFile();
        fail(QStringLiteral("it has grown to %1 MB and cannot be moved aside").arg(size >> 20));
        return true;
    }
    m_pendingReport = QStringLiteral("The activity log %1 had grown to %2 MB. It has been kept as "
                                     "%3, and a new log has been started; delete the old one to "
                                     "free the space.")
                          .arg(QDir::toNativeSeparators(m_path))
                          .arg(size >> 20)
                          .arg(QDir::toNativeSeparators(*moved));
    return true;
}

void ActivityLog::closeFile() {
    m_onFile = false;
    m_insert.reset();
    m_trim.reset();
    m_dropOldest.reset();
    m_db.close();
}

bool ActivityLog::openFile() {
    if (!QFileInfo::exists(m_path)) {
        QFile create(m_path);
        create.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                    QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (m_db.open(m_path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(m_db.get(), 500);
    int rc = SQLITE_OK;
    const std::optional<QString> check = querySingleText(m_db.get(), "PRAGMA quick_check", &rc);
    // A log need not survive a power cut to the last press: no sync per write.
    if (!check || *check != u"ok" || m_db.exec("PRAGMA journal_mode = WAL") != SQLITE_OK ||
        m_db.exec("PRAGMA synchronous = NORMAL") != SQLITE_OK ||
        m_db.exec("PRAGMA journal_size_limit = 1048576") != SQLITE_OK || // the -wal file too
        m_db.exec(kSchema) != SQLITE_OK)
        return false;
    for (const char *column : kLaterColumns) {
        const QByteArray has =
            QByteArray("SELECT count(*) FROM pragma_table_info('presses') WHERE name = '") +
            column + "'";
        const QByteArray add =
            QByteArray("ALTER TABLE presses ADD COLUMN ") + column + " TEXT NOT NULL DEFAULT ''";
        const std::optional<QString> found = querySingleText(m_db.get(), has.constData(), &rc);
        if (!found || (*found == u"0" && m_db.exec(add.constData()) != SQLITE_OK))
            return false;
    }
    // The newest rows' text is counted once here; the file is small by then.
    const std::optional<QString> total = querySingleText(
        m_db.get(),
        (QByteArray("SELECT coalesce(sum(") + kRowBytes + "), 0) FROM presses").constData(), &rc);
    m_insert = std::make_unique<SqliteStatement>();
    m_trim = std::make_unique<SqliteStatement>();
    m_dropOldest = std::make_unique<SqliteStatement>();
    m_onFile =
        total &&
        m_insert->prepare(m_db.get(),
                          QByteArray("INSERT INTO presses(time, list, entry, element, title, "
                                     "address, browser, outcome, frame) VALUES(?, ?, ?, ?, ?, ?, "
                                     "?, ?, ?) RETURNING ")
                              .append(kRowBytes)
                              .constData(),
                          true) == SQLITE_OK &&
        m_trim->prepare(m_db.get(),
                        QByteArray("DELETE FROM presses WHERE id <= (SELECT max(id) FROM presses) "
                                   "- ? RETURNING ")
                            .append(kRowBytes)
                            .constData(),
                        true) == SQLITE_OK &&
        m_dropOldest->prepare(m_db.get(),
                              QByteArray("DELETE FROM presses WHERE id = (SELECT min(id) FROM "
                                         "presses) RETURNING ")
                                  .append(kRowBytes)
                                  .constData(),
                              true) == SQLITE_OK;
    m_textBytes = total ? total->toLongLong() : 0;
    return m_onFile;
}

void ActivityLog::setReporter(std::function<void(const QString &)> reporter) {
    m_report = std::move(reporter);
    if (m_report && !m_pendingReport.isEmpty())
        m_report(std::exchange(m_pendingReport, QString()));
}

void ActivityLog::fail(const QString &what) {
    m_onFile = false;
    if (m_failureTold)
        return;
    m_failureTold = true;
    const QString text = QStringLiteral("The activity log %1 cannot be written: %2. Presses are "
                                        "listed until Pressbird ends, but not kept.")
                             .arg(QDir::toNativeSeparators(m_path), what);
    if (m_report)
        m_report(text);
    else
        m_pendingReport = text;
}

void ActivityLog::append(const ActivityEntry &press) {
    const ActivityEntry entry = keptOf(press);
    // The row and the trim it calls for are one transaction: one commit, even
    // where a log of an earlier release sheds thousands of rows at once.
    if (m_onFile) {
        const qint64 textBytes = m_textBytes;
        if (m_db.exec("BEGIN IMMEDIATE") == SQLITE_OK && insertFile(entry) && trimFile() &&
            m_db.exec("COMMIT") == SQLITE_OK)
            return;
        const QString why = m_db.errorText();
        m_db.exec("ROLLBACK");
        m_textBytes = textBytes;
        closeFile();
        fail(why);
    }
    appendToMemory(entry);
}

bool ActivityLog::insertFile(const ActivityEntry &entry) {
    SqliteStatement &insert = *m_insert;
    const bool bound =
        insert.bind(1, entry.time.toString(Qt::ISODateWithMs)) &&
        insert.bind(2, entry.link ? QStringLiteral("link") : QStringLiteral("button")) &&
        insert.bind(3, entry.entry) && insert.bind(4, entry.element) &&
        insert.bind(5, entry.pageTitle) && insert.bind(6, entry.pageAddress) &&
        insert.bind(7, entry.browser) && insert.bind(8, entry.outcome) &&
        insert.bind(9, entry.frame);
    const std::optional<Returned> added = bound ? stepThrough(insert) : std::nullopt;
    if (!bound)
        insert.reset();
    if (added)
        m_textBytes += added->bytes;
    return added.has_value();
}

// The oldest rows go first, down to kMaxEntries rows and kMaxTextBytes of text.
bool ActivityLog::trimFile() {
    const bool bound = m_trim->bind(1, qint64(kMaxEntries));
    std::optional<Returned> gone = bound ? stepThrough(*m_trim) : std::nullopt;
    if (!bound)
        m_trim->reset();
    while (gone) {
        m_textBytes -= gone->bytes;
        if (m_textBytes <= kMaxTextBytes)
            return true;
        gone = stepThrough(*m_dropOldest);
        if (gone && gone->rows == 0) { // none left: the count had gone astray
            m_textBytes = 0;
            return true;
        }
    }
    return false;
}

void ActivityLog::appendToMemory(const ActivityEntry &entry) {
    m_memory.append(entry);
    m_memoryBytes += textBytesOf(entry);
    while (m_memory.size() > kMaxEntries || m_memoryBytes > kMaxTextBytes)
        m_memoryBytes -= textBytesOf(m_memory.takeFirst());
}

QList<ActivityEntry> ActivityLog::recent(qsizetype count) const {
    QList<ActivityEntry> entries;
    if (count <= 0)
        return entries;
    if (m_onFile) {
        SqliteStatement rows;
        if (rows.prepare(
                m_db.get(),
                "SELECT time, list, entry, element, title, address, browser, outcome, frame "
                "FROM "
                "(SELECT * FROM presses ORDER BY id DESC LIMIT ?) ORDER BY id") == SQLITE_OK &&
            rows.bind(1, qint64(count))) {
            while (rows.step() == SQLITE_ROW)
                entries.append(entryAt(rows));
        }
    }
    const qsizetype fromMemory = std::min(count, m_memory.size());
    entries.append(m_memory.mid(m_memory.size() - fromMemory));
    if (entries.size() > count)
        entries.remove(0, entries.size() - count);
    return entries;
}

void ActivityLog::clear() {
    m_memory.clear();
    m_memoryBytes = 0;
    if (m_onFile && m_db.exec("DELETE FROM presses") != SQLITE_OK)
        fail(QStringLiteral("it could not be cleared"));
    m_textBytes = 0;
}

} // namespace pressbird
