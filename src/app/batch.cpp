/*
 * Runs a search without a window, driven by a batch settings file named by the /batch: switch, and
 * logs each step to the event log and to standard error. ParseCmdLine reads and checks the
 * settings; InitBatchSrch then calls runSearch, BatchSmartMaker, checkBeforeRemoval and
 * BatchRemoval in that order, and each of the first three can return false, which ends the run
 * before any file is touched. The first SIGINT or SIGTERM sets g_stop and cancels the run's
 * CancelToken, which the steps check between stages. A second signal exits at once with
 * g_stopExit, which InitBatchSrch raises as the run gets closer to touching files. CheckKeptCopies
 * refuses the removal when a content group would lose every present, unmarked copy.
 */
#include "app/batch.h"

#include "foundation/errors.h"
#include "foundation/inifile.h"
#include "foundation/lib.h"
#include "platform/fileops.h"
#include "platform/ui.h"
#include "results/fileoper.h"
#include "results/listkinds.h"
#include "results/resultmodel.h"
#include "results/smartmarker.h"
#include "search/eventlog.h"
#include "app/batchsearch.h"
#include "app/programversion.h"
#include "app/srchcommand.h"

#include <QDir>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

// The stop request of a batch run and the exit code that a second stop signal ends the program
// with. Both are read and written in the signal handler: lock-free atomics, as are the pointer to
// the cancel token of the batch run in progress and the token itself, which the handler sets for
// the search and for the file operations' workers (they read it before each file). The handler
// counts itself in g_inHandler while it may touch the token, so that a run waits for it before
// its token goes (BatchCancelScope).
std::atomic<int> g_stop{0};
// The exit code a second signal uses. It starts at beIncomplete, and InitBatchSrch moves it to
// beRemovalFailed just before BatchRemoval and to the final code at the end.
std::atomic<int> g_stopExit{beIncomplete};
// Null outside a run. BatchCancelScope publishes the run's token here and clears it again.
std::atomic<CancelToken*> g_runCancel{nullptr};
// The number of handlers now between loading g_runCancel and finishing with the token. The
// BatchCancelScope destructor waits for this to reach 0.
std::atomic<int> g_inHandler{0};
// In a signal handler, only lock-free atomics are well defined; these asserts stop the build where
// they would need a lock.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<CancelToken*>::is_always_lock_free);

// Uses only write and _exit after the first signal, because stdio and Qt calls are not
// async-signal-safe.
extern "C" void onStopSignal(int)
{
    // Testing and setting in one exchange means that of two signals arriving close together, only
    // one sees 0; the other takes the exit path.
    if (g_stop.exchange(1) != 0) {
        // A second signal: the program ends at once, with what the run has come to.
        static const char kText[] = "Batch: a second stop signal: the program ends at once\n";
        // sizeof - 1 leaves out the terminating zero. The result is dropped because nothing can be
        // done about a failed write here.
        const ssize_t ignored = ::write(STDERR_FILENO, kText, sizeof kText - 1);
        (void)ignored;
        ::_exit(g_stopExit.load());
    }
    // The count goes up before the token is loaded. A destructor that has cleared g_runCancel
    // therefore either sees this handler counted and waits, or the handler loads null.
    g_inHandler.fetch_add(1);
    if (CancelToken* token = g_runCancel.load())
        token->cancel(); // no file is started after this
    g_inHandler.fetch_sub(1);
}

QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

// Unknown answer codes are logged as "none".
QString answerName(int a)
{
    switch (a) {
    case platform::ansOK: return QStringLiteral("OK");
    case platform::ansCancel: return QStringLiteral("Cancel");
    case platform::ansAbort: return QStringLiteral("Abort");
    case platform::ansRetry: return QStringLiteral("Retry");
    case platform::ansIgnore: return QStringLiteral("Ignore");
    case platform::ansYes: return QStringLiteral("Yes");
    case platform::ansNo: return QStringLiteral("No");
    default: return QStringLiteral("none");
    }
}

// Keeps one logged box or prompt on one log line.
QString oneLine(QString text)
{
    // CRLF is replaced before a lone LF, so "a\r\nb" gives "a | b" and not a stray CR followed by
    // " | ".
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
    text.replace(QLatin1Char('\n'), QStringLiteral(" | "));
    return text;
}

// Forwards every request to the inner Ui unchanged and returns its answer. After each one it adds
// a line with the question and the answer to the batch log, but only while InBatch() holds.
class LoggingUi final : public platform::Ui {
public:
    explicit LoggingUi(platform::Ui& inner) : m_inner(inner) {}

    int messageBox(const QString& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                   const QString& title) override
    {
        const int a = m_inner.messageBox(text, buttons, icon, title);
        // A box with an empty title is logged under the program title.
        log(QStringLiteral("box \"") + (title.isEmpty() ? platform::programTitle() : title) + QStringLiteral("\": ")
            + oneLine(text) + QStringLiteral(" -> ") + answerName(a));
        return a;
    }
    bool inputBox(const QString& prompt, const QString& title, const QString& defaultText, QString& answer) override
    {
        const bool ok = m_inner.inputBox(prompt, title, defaultText, answer);
        log(QStringLiteral("input \"") + title + QStringLiteral("\": ") + oneLine(prompt) + QStringLiteral(" -> ")
            + (ok ? answer : QStringLiteral("cancelled")));
        return ok;
    }
    QString openFileDialog(const QString& title, const QList<platform::FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName) override
    {
        return logged(title, m_inner.openFileDialog(title, filters, initialFolder, initialName));
    }
    QString saveFileDialog(const QString& title, const QList<platform::FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName,
                           const QString& defaultExt) override
    {
        return logged(title, m_inner.saveFileDialog(title, filters, initialFolder, initialName, defaultExt));
    }
    QString browseForFolder(const QString& title, const QString& startFolder) override
    {
        return logged(title, m_inner.browseForFolder(title, startFolder));
    }

private:
    static void log(const QString& line)
    {
        if (InBatch())
            BatchLog(line);
    }
    // An empty answer from a file or folder dialog is logged as cancelled.
    static QString logged(const QString& title, const QString& answer)
    {
        log(QStringLiteral("dialog \"") + title + QStringLiteral("\" -> ")
            + (answer.isEmpty() ? QStringLiteral("cancelled") : answer));
        return answer;
    }
    platform::Ui& m_inner;
};

// The lists the run marks fit its settings: one set of marking rules per marked list.
constexpr bool BatchListsFitTheSettings()
{
    // Checked at compile time: each list the run marks has a frame index inside
    // BatchSettings::marking, so marking[k] in BatchSmartMaker stays in range.
    for (const ListKind& k : kListKinds)
        if (k.batchMarks && std::size_t(k.frame) >= std::tuple_size_v<decltype(BatchSettings::marking)>)
            return false;
    return true;
}
static_assert(BatchListsFitTheSettings());

// The word for what a run does to each file, as the log shows it.
QString opVerb(const BatchSettings& s)
{
    // None yields an empty verb. BatchRemoval returns before it asks for one when the action is
    // None.
    switch (s.action) {
    case BatchSettings::Action::Delete: return s.toRecycleBin ? QStringLiteral("trash") : QStringLiteral("delete");
    case BatchSettings::Action::Move: return QStringLiteral("move");
    case BatchSettings::Action::Copy: return QStringLiteral("copy");
    case BatchSettings::Action::None: break;
    }
    return QString();
}

// The file operation the settings ask for (an action other than None). Missing folders are
// always made and the destination is never opened; last copies are kept without a question.
FileOperRequest removalRequest(const BatchSettings& s)
{
    // Fields not named here keep their defaults.
    FileOperRequest q{.yesToAll = s.yesToAll, .createFolders = true, .batch = true};
    switch (s.action) {
    case BatchSettings::Action::Delete:
        q.op = fotDelete;
        q.toRecycleBin = s.toRecycleBin;
        q.removeEmptyDirs = s.removeEmptyDirs;
        break;
    case BatchSettings::Action::Move:
    case BatchSettings::Action::Copy:
        q.op = s.action == BatchSettings::Action::Move ? fotMove : fotCopy;
        q.destination = s.destination;
        q.dirStruct = s.dirStruct;
        // Empty source folders are removed only for a move; a copy leaves its sources in place, so
        // their folders never become empty.
        q.removeEmptyDirs = s.action == BatchSettings::Action::Move && s.removeEmptyDirs;
        break;
    case BatchSettings::Action::None:
        break;
    }
    return q;
}

QString actionName(BatchSettings::Action a)
{
    switch (a) {
    case BatchSettings::Action::None: return QStringLiteral("none");
    case BatchSettings::Action::Delete: return QStringLiteral("delete");
    case BatchSettings::Action::Move: return QStringLiteral("move");
    case BatchSettings::Action::Copy: return QStringLiteral("copy");
    }
    return QString();
}

// The trailing slash keeps "/a/bc/x" from counting as under "/a/b". The folder itself ("/a/b") is
// not under "/a/b".
bool under(const QString& path, const QString& folder)
{
    const QString f = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(f);
}

// Built once, on first use. It is used whenever no FilePresence was set on the cBatch.
const LstatPresence& systemPresence()
{
    static const LstatPresence p;
    return p;
}

} // namespace

// ---- Command line ----------------------------------------------------------------------------

BatchArgs ParseBatchArgs(const QStringList& arguments)
{
    // Only the first argument that starts with /batch: (any case) counts; later ones are ignored.
    // The file name may follow the switch directly or in quotes, or be the next argument when
    // nothing follows the colon.
    static const QString kSwitch = QStringLiteral("/batch:");
    BatchArgs a;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (!arg.startsWith(kSwitch, Qt::CaseInsensitive))
            continue;
        a.present = true;
        QString rest = arg.mid(kSwitch.size());
        // Takes the text up to the next quote, so '/batch:"my set.ini"' gives "my set.ini".
        // Without a closing quote, the rest after the opening quote is taken.
        if (rest.startsWith(QLatin1Char('"'))) {
            const qsizetype close = rest.indexOf(QLatin1Char('"'), 1);
            rest = close < 0 ? rest.mid(1) : rest.mid(1, close - 1);
        } else if (rest.isEmpty() && i + 1 < arguments.size()) {
            rest = arguments[i + 1];
        }
        a.file = rest;
        // present stays true even when no file is named, so ParseCmdLine still treats the call as
        // batch and reports this error.
        if (rest.trimmed().isEmpty())
            a.error = QStringLiteral("The switch /batch: names no batch settings file. Interactive mode is used.");
        return a;
    }
    return a;
}

// An absolute path is returned trimmed but not cleaned. A relative one is resolved against
// currentDir and cleaned: "../s.ini" with "/home/u/run" gives "/home/u/s.ini".
QString GetAbsolutePath(const QString& path, const QString& currentDir)
{
    const QString p = path.trimmed();
    if (p.startsWith(QLatin1Char('/')))
        return p;
    return QDir::cleanPath(QDir(currentDir).absoluteFilePath(p));
}

// ---- Logging, signals, boxes -----------------------------------------------------------------

void BatchLog(const QString& line) { BatchLogLines(QStringList{line}); }

// Opens the event log on first use. Each line goes to the event log and also to standard error,
// where the lines are built into one block, written and flushed together. An empty list writes
// nothing.
void BatchLogLines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    if (!eventLog().IsOpen())
        eventLog().Open();
    static const QString kPrefix = QStringLiteral("Batch: ");
    eventLog().WriteLines(lines, kPrefix);
    QByteArray block;
    for (const QString& l : lines) {
        // One line per message, as in the event log: a file name holding a line break must not
        // start a line of its own that reads like the run's own report.
        QByteArray text = l.toLocal8Bit();
        // Line breaks are replaced only in the standard error copy.
        text.replace('\r', ' ').replace('\n', ' ');
        block += "Batch: ";
        block += text;
        block += '\n';
    }
    std::fwrite(block.constData(), 1, std::size_t(block.size()), stderr);
    std::fflush(stderr);
}

void InstallBatchSignalHandlers()
{
    // Value-initialised, so the flags and any fields not set below are zero.
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART; // the first signal only asks: calls in progress go on
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

// True from the first stop signal until ResetBatchStopRequest.
bool BatchStopRequested() { return g_stop.load() != 0; }
void SetBatchStopExitCode(int code) { g_stopExit.store(code); }
// Clears the stop request and the exit code so a later run starts unstopped.
void ResetBatchStopRequest()
{
    g_stop.store(0);
    g_stopExit.store(beIncomplete);
}

// The token is published before g_stop is read. A signal after the store cancels it through the
// handler, and one before it is caught by the check, so no signal between the two is missed.
BatchCancelScope::BatchCancelScope(CancelToken& token)
{
    g_runCancel.store(&token);
    if (g_stop.load() != 0)
        token.cancel();
}

// The pointer is cleared first. A handler that starts after this loads null, and the spin waits
// out any handler that had already loaded the token.
BatchCancelScope::~BatchCancelScope()
{
    g_runCancel.store(nullptr);
    while (g_inHandler.load() != 0) {
        // A handler that found the token is done with it before the token goes.
    }
}

std::unique_ptr<platform::Ui> MakeBatchUi(platform::Ui& inner) { return std::make_unique<LoggingUi>(inner); }

// ---- The same-content check --------------------------------------------------------------------

namespace {

// A 64-bit key of a row's full path, made without building the path: the name hashed with its
// folder's hash as the seed (folder hashes are kept per folder of the list). Two paths that
// share a key only make the check stricter.
class PathKeys {
public:
    explicit PathKeys(const ResultModel& m) : m_model(m), m_folders(std::size_t(m.folderCount()), 0) {}
    std::size_t key(int row)
    {
        const int f = m_model.folderIndex(row);
        std::size_t& fh = m_folders[std::size_t(f)];
        if (fh == 0)
            fh = qHash(m_model.folderAt(f), std::size_t(0x9E3779B97F4A7C15ull)) | 1;
        return qHash(m_model.nameView(row), fh);
    }

private:
    const ResultModel& m_model;
    std::vector<std::size_t> m_folders;
};

// A set of path keys: open addressing in one block, no node per key.
class KeySet {
public:
    // The capacity is a power of two at least twice the expected count, and at least 16, so the
    // table is at most half full and each probe reaches an empty slot. For example, an expected
    // count of 100 gives 256 slots and a mask of 255.
    explicit KeySet(std::size_t expected)
    {
        std::size_t cap = 16;
        while (cap < expected * 2)
            cap <<= 1;
        m_slots.assign(cap, 0);
        m_mask = cap - 1;
    }
    void insert(std::size_t key)
    {
        // insert and contains both set the low bit, so they agree. Keys that differ only in that
        // bit become one key, which only makes the check stricter.
        key |= 1; // 0 marks an empty slot
        // Linear probing wraps with the mask. The loop ends because the constructor leaves free
        // slots for as many keys as were expected.
        for (std::size_t i = mix(key) & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i] == key)
                return;
            if (m_slots[i] == 0) {
                m_slots[i] = key;
                return;
            }
        }
    }
    bool contains(std::size_t key) const
    {
        key |= 1;
        for (std::size_t i = mix(key) & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i] == key)
                return true;
            if (m_slots[i] == 0)
                return false;
        }
    }

private:
    // Spreads the high bits into the low ones before masking, since the mask keeps only the low
    // bits.
    static std::size_t mix(std::size_t k) { return (k ^ (k >> 29)) * 0xBF58476D1CE4E5B9ull; }
    std::vector<std::size_t> m_slots;
    std::size_t m_mask = 0;
};

} // namespace

// Builds one KeySet of every marked row in every list. Then, for each list whose groups claim
// shared content, it walks the list group by group. A group that keeps some unmarked row passes
// only if at least one unmarked row is marked in no list and is still present with its searched
// size and modified time. Returns one line per failing group; an empty result means the check
// passed.
QStringList CheckKeptCopies(const BatchRemovalLists& lists, const FilePresence& presence)
{
    // Every file some list marks, by the key of its path (a file is listed under one path in
    // every list of a search).
    std::size_t markedRows = 0;
    // The marked count sizes the KeySet; the insert loop adds no more keys than this.
    for (ResultModel* m : lists)
        if (m)
            markedRows += std::size_t(m->markedCount());
    KeySet marked(markedRows);
    for (ResultModel* m : lists) {
        if (!m)
            continue;
        PathKeys keys(*m);
        for (int r = 0, n = m->count(); r < n; ++r)
            if (m->isMarked(r))
                marked.insert(keys.key(r));
    }

    QStringList failed;
    for (const ListKind& kind : kListKinds) {
        // The lists whose groups claim their files' content (they group by "Duplicate #").
        const int k = kind.frame;
        // Lists without a content claim are skipped, as are frames beyond the lists given.
        if (kind.content == ContentClaim::None || std::size_t(k) >= lists.size())
            continue;
        ResultModel* m = lists[std::size_t(k)];
        if (!m || m->count() == 0)
            continue;
        PathKeys keys(*m);
        // The rows in group order (as they stand when the list is sorted by its groups).
        const int n = m->count();
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r)
            order[std::size_t(r)] = r;
        // Checks first whether the rows are already in group order, so the sort is done only when
        // they are not.
        bool sorted = true;
        for (int r = 1; r < n && sorted; ++r)
            sorted = m->groupNo(r - 1) <= m->groupNo(r);
        if (!sorted) {
            // Sorting (group, row) pairs keeps the rows of a group in row order.
            std::vector<std::pair<std::int64_t, int>> byGroup(order.size());
            for (int r = 0; r < n; ++r)
                byGroup[std::size_t(r)] = {m->groupNo(r), r};
            std::sort(byGroup.begin(), byGroup.end());
            for (int r = 0; r < n; ++r)
                order[std::size_t(r)] = byGroup[std::size_t(r)].second;
        }
        // Each pass covers one run [i, end) of rows with the same group number.
        for (int i = 0; i < n;) {
            const std::int64_t g = m->groupNo(order[std::size_t(i)]);
            int end = i;
            while (end < n && m->groupNo(order[std::size_t(end)]) == g)
                ++end;
            // A group whose rows are all marked keeps no row (keepsRow stays false) and is not
            // reported by this check.
            bool keepsRow = false, safe = false;
            for (int j = i; j < end && !safe; ++j) {
                const int r = order[std::size_t(j)];
                if (m->isMarked(r))
                    continue;
                keepsRow = true;
                // presence is asked only about rows that no list marks.
                if (!marked.contains(keys.key(r)) && presence.present(m->fullPath(r), m->size(r), m->modified(r)))
                    safe = true;
            }
            if (keepsRow && !safe) {
                QStringList paths;
                for (int j = i; j < end; ++j) {
                    const int r = order[std::size_t(j)];
                    paths << m->fullPath(r) + (m->isMarked(r) ? QStringLiteral(" (marked)") : QString());
                }
                // For example: "list 1, group 7: /a/x, /b/x (marked)".
                failed << QStringLiteral("list %1, group %2: %3").arg(k).arg(g).arg(paths.join(QStringLiteral(", ")));
            }
            i = end;
        }
    }
    return failed;
}

// ---- The run ---------------------------------------------------------------------------------

cBatch::cBatch() = default;
cBatch::~cBatch() = default;

// Reads one value from the batch settings file, giving def when the section or key is missing.
QString cBatch::Param(const QString& section, const QString& key, const QString& def) const
{
    cInifile ini;
    ini.Path(m_read.path);
    ini.Section(section);
    ini.key(key);
    ini.Default(def);
    return ini.value();
}

// Without the switch, the program is not in batch mode. With a display, a refusal is shown in a
// box and the program falls back to interactive mode. Without a display, the refusal is logged and
// the run ends with beRefused.
void cBatch::ParseCmdLine(const QStringList& arguments, bool hasDisplay, const QString& currentDir)
{
    m_hasDisplay = hasDisplay;
    const BatchArgs a = ParseBatchArgs(arguments);
    if (!a.present) {
        m_batch = false;
        return;
    }
    m_batch = true;
    QString refusal = a.error;
    if (refusal.isEmpty()) {
        m_read = ReadBatchSettings(GetAbsolutePath(a.file, currentDir));
        refusal = BatchRefusalText(m_read.refusal, m_read.path);
    }
    // The settings were accepted, or their faults are only in values: batch mode stays on for
    // InitBatchSrch.
    if (refusal.isEmpty())
        return; // faults of the values are told by the run
    if (hasDisplay) {
        platform::ui().messageBox(refusal, platform::MsgButtons::OK, platform::MsgIcon::Critical,
                                  platform::programTitle());
        m_batch = false;
        return;
    }
    // Without a display there is nobody for an interactive window: the run ends here.
    BatchLog(QStringLiteral("refused: ") + refusal);
    BatchLog(QStringLiteral("end: exit code 2, nothing searched, no file touched"));
    // m_refused makes InitBatchSrch return at once, so the exit code stays beRefused.
    m_refused = true;
    m_exit = beRefused;
}

// The start line is always logged. The options, rows and notes are logged only when the settings
// file was not refused.
void cBatch::logStart(bool hasDisplay) const
{
    const BatchSettings& s = m_read.settings;
    BatchLog(QStringLiteral("start: Varnelo %1.%2.%3, settings %4, %5")
                 .arg(programversion::kMajor)
                 .arg(programversion::kMinor)
                 .arg(programversion::kRevision)
                 .arg(m_read.path, hasDisplay ? QStringLiteral("display")
                                              : QStringLiteral("no display (") + m_platform + QStringLiteral(")")));
    if (m_read.refusal != BatchRefusal::None)
        return;
    QStringList types;
    // Four search types, each named by kBatchTargets at the same index.
    for (int k = 0; k < 4; ++k)
        if (s.types[std::size_t(k)])
            types << kBatchTargets[std::size_t(k)];
    BatchLog(QStringLiteral("options: search types %1; hidden %2; protect system folders %3; versions %4; "
                            "action %5%6")
                 .arg(types.join(QStringLiteral(", ")), yesNo(s.hidden), yesNo(s.protectSystemFolders),
                      yesNo(s.showVersion), actionName(s.action),
                      s.action == BatchSettings::Action::Delete
                          ? (s.toRecycleBin ? QStringLiteral(" to the trash") : QStringLiteral(" permanently"))
                          : (s.action == BatchSettings::Action::None ? QString()
                                                                       : QStringLiteral(" to ") + s.destination)));
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        const PathRow& r = s.rows[i];
        BatchLog(QStringLiteral("row %1: %2 %3, sub-folders %4, min %5, max %6, date %7, target %8")
                     .arg(i + 1)
                     .arg(r.isExclusion() ? QStringLiteral("exclude") : QStringLiteral("include"), r.Text,
                          r.SubFolder, r.MinSize, r.MaxSize, r.Date, r.SrchTarget));
    }
    for (const QString& n : m_read.notes)
        BatchLog(QStringLiteral("note: ") + n);
}

// Sets the search scope, runs the search under the run's token and logs the counts per list. It
// returns false on a stop signal before or during the search, on any end other than completed, or
// when the error count rose during the search.
bool cBatch::runSearch(BatchSearch& w, CancelToken& cancel)
{
    w.setScope(m_read.settings);

    if (BatchStopRequested()) {
        BatchLog(QStringLiteral("stopped by a signal before the search: nothing is searched or removed"));
        return false;
    }
    // The error count before the search; a rise afterwards means a failure was reported even if
    // the search completed.
    const long long failures = ReportErrorCount();
    const SearchOutcome outcome = InitSrch(w, {}, &cancel);
    std::array<int, kResultListCount> rows{}, groups{};
    for (int k = 0; k < kResultListCount; ++k) {
        rows[std::size_t(k)] = w.ResultRowCount(k);
        groups[std::size_t(k)] = w.ResultGroupCount(k);
    }
    // The rows of the read-error list. The end line adds AskReadErrorCount to this.
    m_unreadable = rows[rfReadErrors];
    BatchLog(QStringLiteral("search: %1 files searched in %2 ms; ").arg(outcome.filesSearched).arg(outcome.elapsedMs)
             + oneLine(GetReportCountStr(rows, groups))
             + (outcome.foldersUnreadable > 0
                    ? QStringLiteral("; %1 folders that could not be read (named in the event log)")
                          .arg(outcome.foldersUnreadable)
                    : QString()));
    // Checked after the counts are logged, so the log still shows what the stopped search found.
    if (BatchStopRequested()) {
        BatchLog(QStringLiteral("stopped by a signal during the search: nothing is removed"));
        return false;
    }
    if (!outcome.completed()) {
        const char* how = outcome.end == SearchOutcome::End::Stopped     ? "was stopped by a check"
                          : outcome.end == SearchOutcome::End::Cancelled ? "was cancelled"
                                                                         : "failed";
        BatchLog(QStringLiteral("the search %1: nothing is removed").arg(QLatin1String(how)));
        return false;
    }
    if (ReportErrorCount() != failures) {
        BatchLog(QStringLiteral("a failure was reported during the search: nothing is removed"));
        return false;
    }
    return true;
}

// Applies the marking rules of each list the run marks, skipping empty lists. The list's tab is
// made current before it is marked. A failed marking, a newly reported error or a stop signal ends
// the step with false.
bool cBatch::BatchSmartMaker(BatchSearch& w)
{
    const FilePresence& presence = m_presence ? *m_presence : systemPresence();
    for (const ListKind& kind : kListKinds) {
        if (!kind.batchMarks)
            continue;
        const int k = kind.frame;
        ResultModel& m = w.list(k);
        if (m.count() == 0)
            continue;
        w.setCurrentTab(k);
        const long long failures = ReportErrorCount();
        const bool ok = DoSmartMarker(m, k, m_read.settings.marking[std::size_t(k)], presence);
        if (!ok || ReportErrorCount() != failures) {
            BatchLog(QStringLiteral("marking of list %1 (%2) failed: nothing is removed")
                         .arg(k)
                         .arg(kBatchTargets[std::size_t(k)]));
            return false;
        }
        BatchLog(QStringLiteral("marked %1 of %2 rows in list %3 (%4)")
                     .arg(m.markedCount())
                     .arg(m.count())
                     .arg(k)
                     .arg(kBatchTargets[std::size_t(k)]));
        if (BatchStopRequested()) {
            BatchLog(QStringLiteral("stopped by a signal during the marking: nothing is removed"));
            return false;
        }
    }
    return true;
}

// Collects the lists the run removes from. For a move or copy, it first unmarks files already
// under the destination, then counts what stays marked and runs CheckKeptCopies over the same
// lists.
bool cBatch::checkBeforeRemoval(BatchSearch& w)
{
    const BatchSettings& s = m_read.settings;
    BatchRemovalLists lists{};
    for (const ListKind& kind : kListKinds)
        if (kind.batchRemoves)
            lists[std::size_t(kind.frame)] = &w.list(kind.frame);

    // Files that already lie under the destination stay where they are.
    if (s.action == BatchSettings::Action::Move || s.action == BatchSettings::Action::Copy) {
        // cleanPath drops a trailing slash; under() adds one back.
        const QString dest = QDir::cleanPath(s.destination);
        for (int k = 0; k < kResultListCount; ++k) {
            if (!lists[std::size_t(k)])
                continue;
            ResultModel& m = *lists[std::size_t(k)];
            // The callback returns each row's new mark: false unmarks a file under the
            // destination, and other rows keep theirs.
            m.updateMarks([&](int r, bool marked) {
                if (marked && under(m.fullPath(r), dest)) {
                    BatchLog(QStringLiteral("list %1: %2 already lies under the destination: unmarked")
                                 .arg(k)
                                 .arg(m.fullPath(r)));
                    return false;
                }
                return marked;
            });
        }
    }

    // Counted after the unmarking, so m_marked matches what BatchRemoval will see.
    m_marked = 0;
    for (ResultModel* m : lists)
        if (m)
            m_marked += m->markedCount();
    const QStringList failed = CheckKeptCopies(lists, m_presence ? *m_presence : systemPresence());
    if (!failed.isEmpty()) {
        BatchLog(QStringLiteral("same-content check failed for %1 group(s): a file kept in its own list is marked "
                                "in another list or no longer there as searched; nothing is removed")
                     .arg(failed.size()));
        for (const QString& f : failed)
            BatchLog(QStringLiteral("  ") + f);
        return false;
    }
    BatchLog(QStringLiteral("same-content check passed: every kept group keeps a present, unmarked file"));
    return true;
}

// With no action, only the marked paths are logged. Otherwise each list with marked rows goes
// through DoFileOper under the run's token, and every item is counted as handled or not handled.
// These counts decide the exit code.
void cBatch::BatchRemoval(BatchSearch& w, const CancelToken& cancel)
{
    const BatchSettings& s = m_read.settings;
    if (s.action == BatchSettings::Action::None) {
        for (const ListKind& kind : kListKinds) {
            if (!kind.batchRemoves)
                continue;
            const int k = kind.frame;
            const ResultModel& m = w.list(k);
            QStringList lines;
            const QString prefix = QStringLiteral("marked in list %1: ").arg(k);
            for (int r = 0; r < m.count(); ++r) {
                if (!m.isMarked(r))
                    continue;
                lines << prefix + m.fullPath(r);
                if (lines.size() == 10000) { // in blocks: the log never holds every line at once
                    BatchLogLines(lines);
                    lines.clear();
                }
            }
            // Logs the lines left after the last full block; an empty list writes nothing.
            BatchLogLines(lines);
        }
        BatchLog(QStringLiteral("no action: nothing is removed"));
        return;
    }
    FileOperEnv env;
    env.host = &w;
    env.cancel = &cancel;
    const FileOperRequest request = removalRequest(s);
    for (const ListKind& kind : kListKinds) {
        if (!kind.batchRemoves)
            continue;
        const int k = kind.frame;
        ResultModel& m = w.list(k);
        const int marked = m.markedCount();
        if (marked == 0)
            continue;
        // A list skipped after a stop signal counts all its marked files as not handled, which
        // gives beRemovalFailed.
        if (BatchStopRequested()) {
            BatchLog(QStringLiteral("stopped by a signal: %1 marked file(s) of list %2 skipped").arg(marked).arg(k));
            m_notHandled += marked;
            continue;
        }
        w.setCurrentTab(k);
        const FileOperReport rep = DoFileOper(m, k, request, env);
        if (!rep.refusal.isEmpty())
            BatchLog(QStringLiteral("list %1: refused: %2").arg(k).arg(rep.refusal));
        const QString verb = opVerb(s);
        QStringList lines;
        for (const FileOperItem& it : rep.items) {
            const platform::FileResult r = it.outcome.result;
            // A file already gone or already at its destination counts as handled. When the
            // operation did not run, every item is not handled and is logged as "not done".
            const bool handled = rep.ran && (r == platform::FileResult::Done || r == platform::FileResult::Gone
                                             || r == platform::FileResult::AlreadyThere);
            QString line = QStringLiteral("list %1: %2 %3: %4").arg(k).arg(verb, it.path,
                                                                        rep.ran ? platform::resultName(r)
                                                                                : QStringLiteral("not done"));
            // The final path is shown only for a move or copy that was done.
            if (r == platform::FileResult::Done && s.action != BatchSettings::Action::Delete)
                line += QStringLiteral(" -> ") + it.outcome.finalPath;
            if (!handled && !it.outcome.reason.isEmpty())
                line += QStringLiteral(" (") + it.outcome.reason + QLatin1Char(')');
            lines << line;
            (handled ? m_handled : m_notHandled) += 1;
        }
        BatchLogLines(lines);
        for (const QString& f : rep.removedFolders)
            BatchLog(QStringLiteral("list %1: removed the emptied folder %2").arg(k).arg(f));
    }
}

// Runs only in batch mode when ParseCmdLine did not already refuse. A file refused for its values
// is reported and ends with beRefused. Otherwise it runs search, marking, check and removal, sets
// m_exit and ends with one summary line.
void cBatch::InitBatchSrch(BatchSearch& w)
{
    if (!m_batch || m_refused)
        return;
    // Tells an exception after removal began (beRemovalFailed) from one before it (beIncomplete).
    bool removing = false;
    try {
        logStart(m_hasDisplay);
        if (m_read.refusal != BatchRefusal::None) {
            QStringList lines;
            for (const BatchFault& f : m_read.faults) {
                BatchLog(QStringLiteral("refused: ") + f.text());
                lines << f.text();
            }
            if (m_hasDisplay)
                platform::ui().messageBox(QStringLiteral("The batch settings file '") + m_read.path
                                              + QStringLiteral("' is refused; nothing was searched or changed.")
                                              + QStringLiteral("\r\n\r\n") + lines.join(QStringLiteral("\r\n")),
                                          platform::MsgButtons::OK, platform::MsgIcon::Critical,
                                          platform::programTitle());
            m_exit = beRefused;
            BatchLog(QStringLiteral("end: exit code 2, nothing searched, no file touched"));
            return;
        }
        // stoppable is declared after cancel, so it is destroyed first: the global pointer is
        // cleared and handlers are waited out before the token goes.
        CancelToken cancel; // the whole run's: a stop signal sets it
        const BatchCancelScope stoppable(cancel);
        // Stays beIncomplete unless all three checks pass and the removal runs.
        m_exit = beIncomplete;
        if (runSearch(w, cancel) && BatchSmartMaker(w) && checkBeforeRemoval(w)) {
            removing = true;
            // Set before BatchRemoval, so a second signal from here on exits as a failed removal.
            SetBatchStopExitCode(beRemovalFailed); // from here on a file may be touched
            BatchRemoval(w, cancel);
            // beDone only when every item of every list was handled.
            m_exit = m_notHandled > 0 ? beRemovalFailed : beDone;
        }
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), QStringLiteral("InitBatchSrch error."));
        m_exit = removing ? beRemovalFailed : beIncomplete;
    }
    // From now on, a second signal exits with the run's final code.
    SetBatchStopExitCode(m_exit);
    BatchLog(QStringLiteral("end: exit code %1; marked %2, handled %3, not handled %4, unreadable %5")
                 .arg(m_exit)
                 .arg(m_marked)
                 .arg(m_handled)
                 .arg(m_notHandled)
                 .arg(m_unreadable + AskReadErrorCount()));
}
