#include "search/headruns.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "platform/events.h"
#include "platform/ui.h"
#include "search/compare.h"
#include "search/eventlog.h"
#include "search/filesort.h"
#include "search/progress.h"
#include "search/rawfile.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

int errNumberOf(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->number();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return errOutOfMemory;
    return errPathFileAccess;
}

} // namespace

bool ChkSrchTarget(const FileTable& t, std::int64_t dupStart, std::int64_t dupEnd,
                   bool isAllSrchTarget)
{
    if (isAllSrchTarget)
        return true;
    for (std::int64_t k = std::max<std::int64_t>(dupStart, 0);
         k <= dupEnd && k < std::int64_t(t.size()); ++k)
        if (t[std::size_t(k)].SrchTarget)
            return true;
    return false;
}

void ReChkSrchTarget(FileTable& t, std::int64_t dupStart, std::int64_t dupEnd)
{
    dupStart = std::max<std::int64_t>(dupStart, 0);
    dupEnd = std::min<std::int64_t>(dupEnd, std::int64_t(t.size()) - 1);
    std::vector<std::int32_t> targetGroups;
    for (std::int64_t k = dupStart; k <= dupEnd; ++k) {
        const FileRec& r = t[std::size_t(k)];
        if (r.SrchTarget && r.DupNo >= 0)
            targetGroups.push_back(r.DupNo);
    }
    std::sort(targetGroups.begin(), targetGroups.end());
    for (std::int64_t k = dupStart; k <= dupEnd; ++k) {
        FileRec& r = t[std::size_t(k)];
        if (r.DupNo >= 0) {
            if (!std::binary_search(targetGroups.begin(), targetGroups.end(), r.DupNo))
                r.DupNo = dnNone;
        } else if (r.DupNo == dnReadError && !r.SrchTarget) {
            r.DupNo = dnNone;
        }
    }
}

void ReadFileHeads(FileTable& t, std::int64_t SrchStart, std::int64_t SrchEnd, HeadBuffer& heads)
{
    heads = HeadBuffer(SrchStart, SrchEnd - SrchStart + 1);
    for (std::int64_t i = SrchStart; i <= SrchEnd; ++i) {
        FileRec& r = t[std::size_t(i)];
        const int fd = rawfile::OpenRegular(QFile::encodeName(r.Path));
        bool ok = fd >= 0;
        if (!ok) // the open failed, and so does the read after it
            eventLog().Write(QStringLiteral("Error reading file head: ") + r.Path);
        ok = ok && rawfile::ReadUpTo(fd, 0, heads.head(i), HeadBuffer::kHeadLen);
        rawfile::Close(fd);
        if (!ok) {
            heads.blank(i);
            r.DupNo = dnReadError;
            eventLog().Write(QStringLiteral("Error reading file head: ") + r.Path);
        }
        progress().setIndex(i);
        platform::PumpEvents();
    }
}

void SrchPortion(FileTable& t, std::int64_t SrchStart, std::int64_t SrchEnd, std::int64_t n,
                 bool isAllSrchTarget, bool SameSizeOnly)
{
    SrchStart = std::max<std::int64_t>(SrchStart, 0);
    SrchEnd = std::min<std::int64_t>(SrchEnd, std::int64_t(t.size()) - 1);
    if (SrchEnd < SrchStart)
        return;
    eventLog().Write(QStringLiteral("SrchPortion ") + QString::number(SrchStart) + QLatin1Char('-')
                     + QString::number(SrchEnd) + QLatin1Char('(')
                     + QString::number(t[std::size_t(SrchStart)].Size) + QStringLiteral("): ")
                     + t[std::size_t(SrchStart)].Path);
    HeadBuffer heads;
    ReadFileHeads(t, SrchStart, SrchEnd, heads);
    QuickSort(t, SrchStart, SrchEnd, cfpHead, &heads);
    if (!SameSizeOnly) {
        progress().ProgressMsg = QStringLiteral("Search file portions in [value] of ")
                                 + QString::number(n) + QStringLiteral(" files...");
        progress().setBar(0);
    }
    const bool fuzzy = lib().SameDupFuzzyMatch == -1;

    // Handles one run of equal heads; false when the user chose to abort the whole range.
    auto handleRun = [&](std::int64_t dupStart, std::int64_t dupEnd, std::int64_t closing) {
        for (;;) {
            try {
                if (!lib().StopFlag && ChkSrchTarget(t, dupStart, dupEnd, isAllSrchTarget)) {
                    CompFileCnt(t, dupStart, dupEnd, fuzzy, SameSizeOnly);
                    if (!isAllSrchTarget)
                        ReChkSrchTarget(t, dupStart, dupEnd);
                }
                progress().setIndex(closing);
                platform::PumpEvents();
                return true;
            } catch (const std::exception& e) {
                const int number = errNumberOf(e);
                const FileRec& r = t[std::size_t(closing)];
                const QString detail = r.Path + QLatin1Char('(') + QString::number(r.Size)
                                       + QStringLiteral("  bytes.)");
                eventLog().Write(QStringLiteral("Error ") + QString::number(number)
                                 + QStringLiteral(": ") + ErrDescription(number)
                                 + QStringLiteral(" - ") + detail);
                const int answer = AskReadError(number, detail);
                if (answer == platform::ansRetry)
                    continue;
                return answer == platform::ansIgnore;
            }
        }
    };

    // Runs of equal heads; a record whose head could not be read never joins one, and does not
    // split a run of others either.
    std::int64_t prev = -1, runStart = -1, runEnd = -1;
    for (std::int64_t i = SrchStart; i <= SrchEnd; ++i) {
        if (t[std::size_t(i)].DupNo == dnReadError)
            continue;
        if (prev >= 0 && std::memcmp(heads.head(prev), heads.head(i), HeadBuffer::kHeadLen) == 0) {
            if (runStart < 0)
                runStart = prev;
            runEnd = i;
        } else if (runStart >= 0) {
            if (!handleRun(runStart, runEnd, i))
                return;
            runStart = -1;
        }
        prev = i;
    }
    if (runStart >= 0)
        handleRun(runStart, runEnd, SrchEnd);
}
