#pragma once
// The six result lists as one whole: the search hands each listed file to AddResultItem; the
// counts in the tab captions (UpdateCount), the group counts kept for the search summary
// (StatsArr), the group colours (ColorGroups), the display after a search (ShowSrchResult) and
// the version fill (ShowFileVersions) act on them through the window's ResultHost.
//
// Tab captions: the base caption of each tab ("Duplicates") is kept apart from its count, so a
// recount rewrites "Duplicates(12/5)" whatever the base caption holds.

#include "results/listkinds.h"
#include "results/resulthost.h"
#include "results/resultmodel.h"
#include "search/resultsink.h"

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ResultLists : public ResultSink {
public:
    static constexpr int kListCount = kResultListCount;
    // Reads the version text of a file ("" when it has no version information). May throw
    // AppError. GetFileVersion unless set otherwise.
    using VersionReader = std::function<QString(const QString& path)>;

    // The six lists in ResultFrame order (none null, not owned) and the window around them.
    ResultLists(const std::array<ResultModel*, kListCount>& lists, ResultHost& host);

    ResultModel& list(int i) const { return *m_lists.at(static_cast<std::size_t>(i)); }

    // Appends a row for rec to list target (0..5): name, folder, group number, size, and the
    // modification time read from the file now ("" date when it cannot be read). When the
    // host's "Show File Version" is on, the row also gets its version and the list the tag
    // "Ver". An unknown target is ignored.
    // folderId: the folder's identity as the search opened it (nullptr: unknown).
    void AddResultItem(int target, const FileRec& rec, const QString& path,
                       const FileId* folderId = nullptr) override;
    // The same with the modification time and identity measured beforehand (st: stat() of the
    // path; not found gives the "" date).
    bool TakesMeasured() const override { return true; }
    void AddMeasuredItem(int target, const FileRec& rec, const QString& path, const FileId* folderId,
                         const ListedStat& st) override;
    // Rows made on the search's workers: a batch keeps a block of rows per list, and the lists
    // take whole blocks (ResultModel::appendBlock). With "Show File Version" on, each row still
    // reads its version as AddMeasuredItem does.
    std::unique_ptr<MeasuredRows> NewMeasuredRows(std::uint64_t listing) override;
    void AddMeasuredRows(std::unique_ptr<MeasuredRows> rows) override;
    // Makes room in list target (0..5) for count more rows; an unknown target is ignored.
    void ExpectRows(int target, std::int64_t count) override;
    // The lists grouped by name keep the run's way of comparing names (NamesWithExtension).
    void SameNameWithExtension(bool withExt) override;

    // Empties every list and switches its sorting off (the start of a search).
    void ClearAll();

    // Recounts list frameNo (0..5), or all six for -1: sorts each list that has groups by its
    // group column (ascending; ListKind), counts the groups, writes the tab caption ("Zero
    // Size(3)", "Duplicates(12/5)") and StatsArr. A list of one row counts 0 groups; of two or more, 1
    // plus the changes of the group key between neighbouring rows (same-name list: names
    // compared without regard to case, with extensions only when SameFileExtentsion is 1).
    void UpdateCount(int frameNo);

    // Colours the groups of list frameNo: colour 0 for the first group, the next colour (modulo
    // 6) at every change of the group key as UpdateCount counts it. A list of one row keeps the
    // default colour. The colour then stays with its row when the list is re-sorted.
    void ColorGroups(int frameNo);

    // The display after a search or a session load: window placement, sorting (each list by
    // its sortAfterSearch column: lists 1 and 3 by group number, lists 0 and 2 by name), the
    // colours of the coloured lists, the counts, and, when the list in front is empty, the last
    // non-empty list that a search type fills brought to the front (the read-error list never
    // is); then the two menus are enabled.
    void ShowSrchResult();

    // Disables the two menus and recounts all lists (before a session load).
    void DisableResultMenu();

    // Fills the version column of the list in front ("Show file version"): each row's version
    // and sort key, with the progress display running and the list's redrawing and the two menus
    // locked; all three are released on every exit, also after a failure. Rows that vanish while
    // it runs are skipped; when the list is emptied meanwhile the fill stops. Returns true when
    // every row was filled (the list is then tagged "Ver"); a failure of the version reader is
    // reported with "Show version error." and returns false.
    bool ShowFileVersions();

    // After an action on files: the rows of the files in removed (deleted, trashed, moved away,
    // or found gone) leave every list, and the rows of the files in renamed (old path, new
    // path) take the new name in every list. Paths are compared exactly. Returns, per list, the
    // number of rows removed or renamed.
    struct Renamed {
        QString from;
        QString to;
    };
    std::array<int, kListCount> FilesChanged(const QStringList& removed,
                                             const std::vector<Renamed>& renamed = {});

    // Drops from the lists that group files (duplicates, same name, truncated; all of them for
    // -1) every group left with one row: a single file is no finding there. The full path of
    // each dropped row goes to dropped (when given). Returns the number of rows dropped.
    int DropSingleGroups(int frameNo = -1, QStringList* dropped = nullptr);

    // The end of an action that removed or renamed files: FilesChanged, DropSingleGroups (each
    // dropped row named in the event log), then the counts, captions and colours of the lists
    // that changed. Returns the lists that changed.
    std::array<bool, kListCount> AfterFileAction(const QStringList& removed,
                                                 const std::vector<Renamed>& renamed = {});

    // The number of groups of each list as the last recount found them (0 for the lists without groups).
    const std::array<std::int32_t, kListCount>& StatsArr() const { return m_stats; }

    void setBaseTabCaption(int tab, const QString& caption);
    QString baseTabCaption(int tab) const;

    void setVersionReader(VersionReader reader) { m_versionReader = std::move(reader); }

private:
    // Appends the row of AddResultItem with the file's modification time and identity given.
    void addListed(int target, const FileRec& rec, const QString& path, const FileId* folderId,
                   std::int64_t modified, std::uint64_t dev, std::uint64_t ino);
    bool startsNewGroup(int frame, const ResultModel& m, int row) const;

    std::array<ResultModel*, kListCount> m_lists;
    ResultHost& m_host;
    std::array<std::int32_t, kListCount> m_stats{};
    std::array<QString, kListCount> m_baseCaptions;
    VersionReader m_versionReader;
    // Per list: the list's folder for each folder number of the table of the listing whose
    // rows it takes now (UINT32_MAX: not yet), checked against the folder's text before use.
    struct KeyedFolders {
        std::uint64_t listing = 0;
        std::vector<std::uint32_t> folderOf;
    };
    std::array<KeyedFolders, kListCount> m_keyed;
};

// Where a window in its normal state goes after a search (all in pixels, twipsPerPixel twips to
// a pixel: the window's own scale, the one its controls are placed at): a window lower than 8000
// twips grows to that height, a taller one keeps its height; then when its bottom lies below the work area's
// bottom its top moves to 300 twips, and when its right edge lies right of the work area's right
// edge its left moves to 300 twips.
QRect PlaceWindowAfterSearch(const QRect& frame, const QRect& workArea, double twipsPerPixel);
