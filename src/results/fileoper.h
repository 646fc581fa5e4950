#pragma once
// The file operations on the marked rows of one result list: delete (to the trash or for good),
// move and copy to a destination folder, optionally keeping each file's folder structure under
// it. The confirmation dialog and the batch run both describe what they want in a
// FileOperRequest and call DoFileOper.
//
// One run, stage by stage (each a function of its own over the run's state, fileoperrun.h):
//   0. the preview is cleared;
//   1. TakeSnapshot (fileoperplan.cpp): the marked rows as they are now, by row id (marks
//      changed later do not count), each with the stamp of its file (size, time, and (device,
//      inode) when the row knows them) and, where a question or a proof needs it, its group;
//      for rows of a loaded session in a list that claims equal content (ListKind::content),
//      the unmarked files of their groups that a removal may be confirmed against;
//   2. CheckDestination (fileoperplan.cpp): a move or copy refuses a destination that cannot be
//      used (DestinationProblem; in a batch run also one inside a searched folder) with one box,
//      before anything is touched; a destination reached through a link is the folder it names;
//   3. PlanFiles (fileoperplan.cpp): every file is checked against its stamp (gone, changed and
//      unreadable files are left); a move or copy gets its target folder and leaves a file that
//      already lies under the destination or would land on itself ("already there");
//   4. GuardLastCopies (fileoperguard.cpp): a delete asks once about the groups that would be
//      left with no present, unchanged, unmarked copy (Yes: delete them too, No: keep one file
//      of each such group, the newest (of truncated files the largest; on a tie the first in
//      the list), and do the rest, Cancel: nothing); groups follow the list's last-copy rule
//      (ListKind::lastCopy); in a list whose groups are prefixes (truncated files) the files are
//      compared first, with their progress shown, and a cancel request there stops the run with
//      nothing touched. A batch run is never asked: it keeps all of those files;
//   5. ProveSessionContent (fileoperguard.cpp): rows of a loaded session in a list that claims
//      equal content get the kept file of their group that a delete or move is confirmed
//      against (same bytes; for truncated files, a larger file that begins with them); a file
//      whose content no longer matches stays, reported as changed. Rows of a search that just
//      ran keep their identity check alone;
//   6. ConfirmBeforeActing (fileoperact.cpp): a permanent delete asks once more unless yes to
//      all was chosen; missing target folders are made, after one question unless folder
//      creation or yes to all was chosen;
//   7. ActOnFiles (fileoperact.cpp): the files, one by one through the file-operation layer,
//      each ending with its FileOutcome and one line in the event log, on a thread of their own
//      while the window handles its events; the run's cancel token (FileOperEnv::cancel) stops
//      it before the next file. Deletes run on a few worker threads (each file on its own, no question per file);
//      the log and the progress stay on the thread that started them, and a cancel request
//      stops each worker before its next file. Copies (and moves across file systems) are synced in batches before the
//      sources of the moves go;
//   8. RemoveEmptiedFolders (fileoperact.cpp), when asked: only the folders that held a file
//      this run moved or deleted, with rmdir only; a folder still holding something is skipped;
//   9. DropDoneRows (fileoperact.cpp): one removal of the rows whose file is done (moved or
//      deleted) or gone, never by looking at the files again; with the six lists at hand
//      (ResultLists::AfterFileAction), the same files' rows leave the other lists too, and
//      groups left with one row are dropped;
//  10. ReportRun (fileoper.cpp): one report box when any file was not done (nothing when all
//      were done or gone), and the destination opened when asked and no file failed.

#include "platform/fileops.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CancelToken;
class ResultModel;
class ResultHost;

enum FileOpType : int {
    fotDelete = 0,
    fotMove = 1,
    fotCopy = 2,
};

// What a run is asked to do. Every field has its default, so a request reads as its named
// fields: {.op = fotMove, .destination = dest, .yesToAll = true}.
struct FileOperRequest {
    FileOpType op = fotDelete;
    bool toRecycleBin = true;      // delete: to the trash (true) or for good
    QString destination{};         // move, copy: an absolute folder
    bool dirStruct = false;        // move, copy: keep each file's folders under the destination
    bool yesToAll = false;         // answers the folder-creation and permanent-delete questions
    bool createFolders = true;     // make missing folders without asking
    bool removeEmptyDirs = false;  // delete, move: remove the folders this run emptied
    bool openDestination = false;  // move, copy: open the destination when no file failed
    bool batch = false;            // a batch run: last copies are kept without a question
    // The folders the search looked in. With refuseInsideSearched, a destination inside one of
    // them is refused (the batch run's choice); the dialog allows it.
    QStringList searchedFolders{};
    bool refuseInsideSearched = false;
    // Threads that delete (or trash) files side by side: 0 chooses (one while a system-call
    // hook is installed, whose n-th call must be the same call each time, or for few files;
    // else two to four). Move and copy always work one file at a time.
    int workers = 0;
};

// One marked file and what became of it.
struct FileOperItem {
    std::uint32_t rowId = 0;
    QString path;
    platform::FileStamp stamp;
    // Rows of a loaded session in a list that claims equal content: the kept file a removal is
    // confirmed against (the layer compares the bytes before it acts).
    std::optional<platform::ContentProof> proof;
    QString targetFolder;          // move, copy: where it goes
    platform::FileOutcome outcome;
};

struct FileOperReport {
    FileOpType op = fotDelete;
    bool toTrash = false;          // a delete to the trash
    std::vector<FileOperItem> items;
    QStringList removedFolders;
    bool ran = false;              // false: refused or cancelled before any file was touched
    QString refusal;               // why the whole run was refused ("" when it ran)

    int count(platform::FileResult r) const;
    // True when every file was done or gone.
    bool allDoneOrGone() const;
    // True when no file failed (done, gone, already there only).
    bool noneFailed() const;
};

// What the run needs around it. All optional.
class ResultLists;

struct FileOperEnv {
    ResultHost* host = nullptr;               // progress display
    // The six lists: when given, the rows of the files the run removed (or found gone) leave
    // every list, groups left with one row are dropped, and the lists that changed are
    // recounted (ResultLists::AfterFileAction).
    ResultLists* lists = nullptr;
    std::function<void()> clrPreview;         // clears the picture preview
    std::function<void(bool busy)> setBusy;   // the window's busy state while files are worked
    // The run's cancel token (not owned), made by whoever starts the run; none: the run is not
    // cancelled.
    const CancelToken* cancel = nullptr;
};

// The whole run of request on the marked rows of list, result list frame (0..5, ResultFrame:
// its kind decides the groups of the last-copy question and the content proofs). The report
// holds every marked file with its outcome; ran is false when the run was refused or cancelled
// before any file was touched.
FileOperReport DoFileOper(ResultModel& list, int frame, const FileOperRequest& request,
                          const FileOperEnv& env = {});

// Where source goes with folder structure: the destination folder with "/" appended unless it
// ends with one, followed by the source after its first "/": "/keep" and "/photos/a.jpg" give
// "/keep/photos/a.jpg"; "" and a path give the path itself.
QString BuildDirStructPath2(const QString& destFolder, const QString& source);

// Why a destination cannot be used ("" when it can): empty, not absolute, inside a protected
// system folder, or naming something that is not a folder. A missing folder is allowed.
QString DestinationProblem(const QString& destination);

// The summary of removed folders: "The following empty directories were removed:", the first
// 20, " and more ..." past 20, and "Total directories: " with the count. "" for none.
QString RemovedFoldersText(const QStringList& folders);

// The report after a run: "" when every file was done or gone.
QString FileOperReportText(const FileOperReport& report);

// What the list knows of row's file: size, time, and its own and its folder's (device, inode)
// when known.
platform::FileStamp RowStamp(const ResultModel& list, int row);

// The group key of row in list frame for the last-copy question, by the list's last-copy rule
// (ListKind::lastCopy): "g" and the group number, "n" and the name's SameNameKey as the list's
// groups compare names, or "r" and the row id for a row that stands alone; "" for a list that
// is never asked.
QString LastCopyGroupKey(const ResultModel& list, int frame, int row);
