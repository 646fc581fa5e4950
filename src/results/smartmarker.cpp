/*
 * Marks result-list rows by rules and never touches a file. DoSmartMarker copies the current marks
 * into a vector<bool> and lets the folder and pattern steps add marks. It then groups the rows
 * with MakeGroups, runs the per-group keep and mark criteria through ApplyCriterion, and finishes
 * with KeepPass, which probes files through a FilePresence. Only after all of this are the marks
 * set on the model in one call and the list put in group order. EnsureKeepOne runs KeepPass alone,
 * and MarkFolderList builds the folder choices.
 */
#include "results/smartmarker.h"
#include "platform/nativepath.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "results/likepattern.h"
#include "results/listkinds.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "results/sortlistview.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <sys/stat.h>

namespace {

// String-table entry for the caption of the error DoSmartMarker reports.
constexpr int kCaptionDoSmartMarker = 2086;

// The rows of a list in group order and where each group starts: group g is
// order[starts[g]] .. order[starts[g + 1] - 1].
struct Groups {
    std::vector<std::uint32_t> order;
    // Group boundaries into order, with one more entry than there are groups, the last being the
    // row count. Five rows split 2 + 3 give {0, 2, 5}. For an empty list this stays empty, so
    // count() is zero.
    std::vector<std::uint32_t> starts;
    int sortColumn = ResultModel::colGroup;
    bool sorted = false; // the list stands in this order already
    std::size_t count() const { return starts.empty() ? 0 : starts.size() - 1; }
};

// Uses the identity order when the list already stands ascending on the group column, and
// otherwise the model's sorted rows. It then cuts that order wherever two neighbours differ in
// group number, or in case-insensitive name for name grouping. Other grouping kinds get only the
// boundaries 0 and n, which makes the whole list one group.
Groups MakeGroups(const ResultModel& m, int frame)
{
    const ListKind& kind = ListKindOf(frame);
    Groups g;
    g.sortColumn = GroupSortColumn(kind);
    if (m.count() == 0)
        return g;
    // The rows in the order of the group column (a list sorted that way already, as a search
    // leaves it, is taken as it stands); the groups are the runs of equal keys between
    // neighbouring rows. g.sorted tells whether the list must still be put in that order.
    const bool sorted =
        m.isSortingOn() && m.sortColumn() == g.sortColumn && m.sortOrder() == 0;
    const std::size_t n = static_cast<std::size_t>(m.count());
    g.sorted = sorted;
    if (sorted) {
        g.order.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            g.order[i] = static_cast<std::uint32_t>(i);
    } else {
        g.order = m.sortedRows(g.sortColumn, 0);
    }
    g.starts.push_back(0);
    // A list without groups is one group.
    if (kind.grouping == ListGrouping::ByGroupNo) {
        for (std::size_t i = 1; i < n; ++i)
            if (m.groupNo(static_cast<int>(g.order[i])) !=
                m.groupNo(static_cast<int>(g.order[i - 1])))
                g.starts.push_back(static_cast<std::uint32_t>(i));
    } else if (kind.grouping == ListGrouping::ByName) {
        for (std::size_t i = 1; i < n; ++i)
            if (m.nameView(static_cast<int>(g.order[i]))
                    .compare(m.nameView(static_cast<int>(g.order[i - 1])), Qt::CaseInsensitive) != 0)
                g.starts.push_back(static_cast<std::uint32_t>(i));
    }
    g.starts.push_back(static_cast<std::uint32_t>(n));
    return g;
}

enum class Value { Size, Date, Version };

// A row is known only when both its date and its size are known. Choose and KeepPass rank unknown
// rows last.
bool Known(const ResultModel& m, int row)
{
    return m.modified(row) != kNoDate && m.size(row) >= 0;
}

// -1, 0, 1 as a's value compares with b's.
int CompareValues(const ResultModel& m, Value v, int a, int b)
{
    switch (v) {
    case Value::Size: {
        const auto x = m.size(a), y = m.size(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Value::Date: {
        const auto x = m.modified(a), y = m.modified(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case Value::Version: {
        const int c = QString::compare(m.versionKey(a), m.versionKey(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    }
    return 0;
}

bool AllHaveVersion(const ResultModel& m, const std::uint32_t* rows, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!m.hasVersion(static_cast<int>(rows[i])))
            return false;
    return true;
}

// The row of the group with the smallest (wantMin) or largest value, the earlier one on ties;
// rows with no date or size -1 only when no row of the group has both. -1 when a version rule
// meets a row without version cell.
int Choose(const ResultModel& m, const std::uint32_t* rows, std::size_t n, Value v, bool wantMin)
{
    if (v == Value::Version && !AllHaveVersion(m, rows, n))
        return -1;
    bool anyKnown = false;
    for (std::size_t i = 0; i < n && !anyKnown; ++i)
        anyKnown = Known(m, static_cast<int>(rows[i]));
    int chosen = -1;
    for (std::size_t i = 0; i < n; ++i) {
        const int r = static_cast<int>(rows[i]);
        if (anyKnown && !Known(m, r))
            continue;
        if (chosen < 0) {
            chosen = r;
            continue;
        }
        const int c = CompareValues(m, v, r, chosen);
        if (wantMin ? c < 0 : c > 0)
            chosen = r;
    }
    return chosen;
}

// One per-group criterion over every group of two or more rows.
void ApplyCriterion(const ResultModel& m, const Groups& g, Value v, bool wantMin, bool keepMode,
                    std::vector<bool>& marks)
{
    for (std::size_t k = 0; k < g.count(); ++k) {
        const std::uint32_t* rows = g.order.data() + g.starts[k];
        const std::size_t n = g.starts[k + 1] - g.starts[k];
        if (n < 2)
            continue;
        if (keepMode) {
            bool allMarked = true;
            for (std::size_t i = 0; i < n && allMarked; ++i)
                allMarked = marks[rows[i]];
            if (!allMarked)
                continue;
        }
        const int chosen = Choose(m, rows, n, v, wantMin);
        // Choose gives -1 for a version rule on a group with a missing version cell, and such a
        // group is left as it is.
        if (chosen < 0)
            continue;
        if (keepMode) {
            marks[static_cast<std::size_t>(chosen)] = false;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                marks[rows[i]] = static_cast<int>(rows[i]) != chosen;
        }
    }
}

// The final keep pass on marks; throws what the probe throws.
int KeepPass(const ResultModel& m, const Groups& g, const KeepChoices& keep,
             const FilePresence& presence, std::vector<bool>& marks)
{
    int rescued = 0;
    std::vector<std::uint32_t> pref;
    for (std::size_t k = 0; k < g.count(); ++k) {
        const std::uint32_t* rows = g.order.data() + g.starts[k];
        const std::size_t n = g.starts[k + 1] - g.starts[k];
        pref.assign(rows, rows + n);
        Value v = Value::Date;
        bool newestFirst = true;
        if (keep.date == mcNewerLarger || keep.date == mcOlderSmaller) {
            newestFirst = keep.date == mcNewerLarger;
        } else if ((keep.ver == mcNewerLarger || keep.ver == mcOlderSmaller) &&
                   AllHaveVersion(m, rows, n)) {
            v = Value::Version;
            newestFirst = keep.ver == mcNewerLarger;
        }
        // Known rows come before unknown ones, and then rows go by value in the chosen direction.
        // Equal values give false, so the sort keeps group order.
        const auto before = [&](std::uint32_t a, std::uint32_t b) {
            const bool ka = Known(m, static_cast<int>(a));
            const bool kb = Known(m, static_cast<int>(b));
            if (ka != kb)
                return ka;
            const int c = CompareValues(m, v, static_cast<int>(a), static_cast<int>(b));
            return newestFirst ? c > 0 : c < 0;
        };
        // Groups are small: a stable insertion sort, without the buffer stable_sort allocates.
        if (pref.size() <= 32) {
            for (std::size_t i = 1; i < pref.size(); ++i)
                for (std::size_t j = i; j > 0 && before(pref[j], pref[j - 1]); --j)
                    std::swap(pref[j], pref[j - 1]);
        } else {
            std::stable_sort(pref.begin(), pref.end(), before);
        }
        const auto isPresent = [&](std::uint32_t r) {
            const int row = static_cast<int>(r);
            return presence.present(m.fullPath(row), m.size(row), m.modified(row));
        };
        bool kept = false;
        for (std::uint32_t r : pref) {
            if (!marks[r] && isPresent(r)) {
                kept = true;
                break;
            }
        }
        if (kept)
            continue;
        for (std::uint32_t r : pref) {
            if (marks[r] && isPresent(r)) {
                marks[r] = false;
                ++rescued;
                break;
            }
        }
    }
    return rescued;
}

bool ValidChoice(int c) { return c == mcNewerLarger || c == mcOlderSmaller; }

// The trailing slash keeps "/a" from covering "/ab/" in the exact and prefix lookups of
// MarkFolders.
QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The pieces of a ";"-separated pattern text, each trimmed; an empty piece matches only an
// empty name and is left out. Throws AppError (errInvalidPattern) for a malformed piece.
std::vector<LikePattern> CompilePatterns(const QString& text)
{
    std::vector<LikePattern> patterns;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const QString p = piece.trimmed();
        std::optional<LikePattern> compiled = LikePattern::compile(p);
        if (!compiled)
            throw AppError(errInvalidPattern, p);
        if (!p.isEmpty())
            patterns.push_back(std::move(*compiled));
    }
    return patterns;
}

// Marks the rows in the folders (each with its trailing "/"), or below them with subFolders.
// Each distinct folder of the list is matched once.
void MarkFolders(const ResultModel& lv, const QStringList& folders, bool subFolders,
                 std::vector<bool>& marks)
{
    QSet<QStringView> wanted;
    for (const QString& f : folders)
        wanted.insert(QStringView(f));
    std::vector<bool> folderHit(static_cast<std::size_t>(lv.folderCount()));
    for (int i = 0; i < lv.folderCount(); ++i) {
        const QString& f = lv.folderAt(i);
        bool hit = wanted.contains(QStringView(f));
        if (!hit && subFolders) {
            for (qsizetype s = f.indexOf(QLatin1Char('/')); s >= 0 && !hit;
                 s = f.indexOf(QLatin1Char('/'), s + 1))
                hit = wanted.contains(QStringView(f).left(s + 1));
        }
        folderHit[static_cast<std::size_t>(i)] = hit;
    }
    for (int r = 0; r < lv.count(); ++r)
        if (folderHit[static_cast<std::size_t>(lv.folderIndex(r))])
            marks[static_cast<std::size_t>(r)] = true;
}

// Marks the rows whose names match one of the patterns.
void MarkPatterns(const ResultModel& lv, const std::vector<LikePattern>& patterns,
                  std::vector<bool>& marks)
{
    std::u32string folded;
    for (int r = 0; r < lv.count(); ++r) {
        if (marks[static_cast<std::size_t>(r)])
            continue; // marking it again changes nothing
        LikePattern::Fold(lv.nameView(r), folded);
        for (const LikePattern& p : patterns) {
            if (p.matchesFolded(folded)) {
                marks[static_cast<std::size_t>(r)] = true;
                break;
            }
        }
    }
}

// Records the seconds since the previous step, or since construction, under the step's name and
// then restarts. Without a times vector it only restarts.
class StepClock {
public:
    explicit StepClock(MarkStepTimes* times) : m_times(times) { m_timer.start(); }
    void step(const char* name)
    {
        if (m_times)
            m_times->emplace_back(name, double(m_timer.nsecsElapsed()) / 1e9);
        m_timer.restart();
    }
private:
    MarkStepTimes* m_times;
    QElapsedTimer m_timer;
};

} // namespace

// A negative row size fails without a system call. After that, lstat must succeed on a regular
// file, the sizes must match, and the mtime must equal the row's date to the second, unless the
// row has no date.
bool LstatPresence::present(const QString& path, std::int64_t size, std::int64_t modified) const
{
    if (size < 0)
        return false;
    struct stat st {};
    const QByteArray name = platform::toNative(path);
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (static_cast<std::int64_t>(st.st_size) != size)
        return false;
    return modified == kNoDate || static_cast<std::int64_t>(st.st_mtim.tv_sec) == modified;
}

bool DoSmartMarker(ResultModel& lv, int frame, const MarkRules& rules,
                   const FilePresence& presence, MarkStepTimes* times)
{
    try {
        StepClock clock(times);
        // Check every rule first.
        QStringList folders;
        for (const QString& f : rules.colFolders)
            if (!f.isEmpty())
                folders << WithSlash(f);
        // Compiled before any marks are read, so a malformed pattern fails the run before anything
        // is computed.
        const std::vector<LikePattern> patterns = CompilePatterns(rules.sPattern);
        lv.settle();
        const int n = lv.count();
        // Working copy of the marks. The model's marks change only at setMarks, so a throw in any
        // earlier step leaves them as they were.
        std::vector<bool> marks(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r)
            marks[static_cast<std::size_t>(r)] = lv.isMarked(r);
        clock.step("prepare");

        if (!folders.isEmpty() && n > 0)
            MarkFolders(lv, folders, rules.bSubFolder, marks);
        clock.step("folders");
        if (!patterns.empty())
            MarkPatterns(lv, patterns, marks);
        clock.step("patterns");

        // Keep choices act only with LeaveAtLeast1. Keep being on, or any one valid mark
        // criterion, is enough to need groups.
        const bool keepDate = rules.LeaveAtLeast1 && ValidChoice(rules.iLeaveDate);
        const bool keepVer = rules.LeaveAtLeast1 && ValidChoice(rules.iLeaveVer);
        const bool perGroup = rules.LeaveAtLeast1 || ValidChoice(rules.iDate) ||
                              ValidChoice(rules.iSize) || ValidChoice(rules.iVer);
        Groups groups;
        if (perGroup && n > 0) {
            groups = MakeGroups(lv, frame);
            clock.step("groups");
            // Keep by date and keep by version run before the mark criteria, so they rescue only
            // groups that the folder and pattern steps marked entirely. A later mark criterion
            // rewrites its groups regardless.
            if (keepDate)
                ApplyCriterion(lv, groups, Value::Date, rules.iLeaveDate == mcOlderSmaller, true,
                               marks);
            if (keepVer)
                ApplyCriterion(lv, groups, Value::Version, rules.iLeaveVer == mcOlderSmaller,
                               true, marks);
            clock.step("keep");
            if (ValidChoice(rules.iDate))
                ApplyCriterion(lv, groups, Value::Date, rules.iDate == mcNewerLarger, false, marks);
            clock.step("date");
            if (ValidChoice(rules.iSize))
                ApplyCriterion(lv, groups, Value::Size, rules.iSize == mcNewerLarger, false, marks);
            clock.step("size");
            if (ValidChoice(rules.iVer))
                ApplyCriterion(lv, groups, Value::Version, rules.iVer == mcNewerLarger, false,
                               marks);
            clock.step("version");
            if (rules.LeaveAtLeast1)
                KeepPass(lv, groups, {rules.iLeaveDate, rules.iLeaveVer}, presence, marks);
            clock.step("keep pass");
        }

        lv.setMarks(marks);
        // The list ends sorted ascending by its group column with the header mark there, as a
        // click on that column would leave it; the order found above is used, not sorted again.
        if (perGroup && n > 0) {
            // An unsorted list takes the computed order, moved in because groups is not used
            // afterwards. A sorted list is re-sorted only when its header mark is on another
            // column or descending. SortListView takes a one-based column, hence the + 1.
            if (!groups.sorted)
                lv.sortByOrder(groups.sortColumn, 0, std::move(groups.order));
            else if (lv.markColumn() != groups.sortColumn || !lv.markAscending())
                SortListView(lv, groups.sortColumn + 1, 0);
        }
        clock.step("apply");
        return true;
    } catch (const std::exception& e) {
        // Any failure, whether from a pattern or from the probe, is reported once here under the
        // run's caption.
        ReportError(ErrNumberOf(e), LoadResStringOr(kCaptionDoSmartMarker));
        return false;
    }
}

// rescued is zeroed first, so it reads 0 after a failure and on an empty list. The list is not
// reordered, and marks are set only when some row was unmarked. Exceptions are swallowed and
// become false.
bool EnsureKeepOne(ResultModel& lv, int frame, const KeepChoices& keep,
                   const FilePresence& presence, int* rescued)
{
    if (rescued)
        *rescued = 0;
    try {
        lv.settle();
        const int n = lv.count();
        if (n == 0)
            return true;
        std::vector<bool> marks(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r)
            marks[static_cast<std::size_t>(r)] = lv.isMarked(r);
        const Groups groups = MakeGroups(lv, frame);
        const int count = KeepPass(lv, groups, keep, presence, marks);
        if (count > 0)
            lv.setMarks(marks);
        if (rescued)
            *rescued = count;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Starts only from folders that some row uses. Each one is listed and then cut back to its parent:
// "/home/a/" adds itself and "/home/", then stops at "/", whose size is 1. Searching from size - 2
// skips the folder's own trailing slash. A folder already seen ends the climb, since its parents
// were added with it.
QStringList MarkFolderList(const ResultModel& lv)
{
    std::vector<bool> used(static_cast<std::size_t>(lv.folderCount()));
    for (int r = 0; r < lv.count(); ++r)
        used[static_cast<std::size_t>(lv.folderIndex(r))] = true;
    QSet<QString> seen;
    QStringList out;
    for (int i = 0; i < lv.folderCount(); ++i) {
        if (!used[static_cast<std::size_t>(i)])
            continue;
        QString folder = lv.folderAt(i);
        // Climb to the parents; a folder known already has its parents listed too.
        while (folder.size() > 1 && !seen.contains(folder)) {
            seen.insert(folder);
            out << folder;
            const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'), folder.size() - 2);
            if (slash < 0)
                break;
            folder.truncate(slash + 1);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}
