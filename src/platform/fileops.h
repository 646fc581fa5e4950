#pragma once
// The one place in the program that removes, renames, links, trashes or moves the user's files
// and makes or removes folders. Everything else asks this layer.
//
// Every act goes through a handle on the file's folder, never through the full path: the
// folder is opened one level at a time without following a link anywhere in its path
// (openat2 with RESOLVE_NO_SYMLINKS where the kernel has it, else O_NOFOLLOW per level), its
// (device, inode) is checked against the folder the search saw when the stamp carries it, and
// then the file is looked at, opened, renamed, linked or unlinked relative to that handle. So a
// folder of the path swapped for a link (by anyone who can write in a shared folder) can never
// send an act outside the searched tree: a link met on the way is Changed ("a folder of its
// path is a link now"), a folder of another identity is Changed ("its folder was replaced").
// One allowance keeps a search root given as a link working: when the stamp carries the
// folder's identity, the folder may be opened following links, and the handle is taken only
// when its identity is the one the search saw.
//
// Handles are kept in a small cache per thread (a run of many files in few folders opens each
// folder about once). A handle that was checked against a folder identity stays pinned to that
// folder whatever happens to the path later; forgetFolderHandles starts afresh.
//
// Every call that acts on a listed file takes the FileStamp the program knew of it (size,
// modification time, and (device, inode) when known) and first checks the file against it
// (fstatat in the held folder, not following a link): only a regular file that still matches is
// touched. A path that is gone reports Gone, anything else (another size or time, another
// inode, now a folder, a link or a FIFO) reports Changed and is left alone. Every call returns a
// FileOutcome: what happened, the system's error and its text, and where the file ended up.
// After a rename (trash, move, rename) the layer looks at what arrived: when it is not the
// inode it checked, it is put back and the outcome is Changed.
//
// Nothing is ever overwritten: a move or copy onto a taken name takes the next free name
// "name (2).ext", "name (3).ext", ... A move across file systems and every copy go through a
// hidden file in the target folder (an unnamed O_TMPFILE where the file system has them, else
// ".name.varnelo-XXXXXX"), which is written, synced, read back against the source and only then
// linked under its name without replacing anything; the source of a move is removed last, after
// it was checked once more. So a failure or a kill at any step leaves the source whole, and at
// worst a hidden temporary file or a second complete copy behind.
//
// Trash: the freedesktop trash, written by the layer on handles (fileopstrash.cpp describes the
// folders it chooses and the record it writes). The record is written whole before the file is
// renamed from its held folder into the trash (not synced file by file: fileopstrash.cpp says
// why), and removed again when the rename fails. A file whose trash would lie on another file system, or on a file system the desktop
// keeps no trash on (tmpfs and the like), stays where it is; it is never copied, and never
// deleted instead.
//
// A ContentProof makes a removal (trash, delete, move) compare the file with the file that is
// kept in its place first (the row of a loaded session can claim any file is a duplicate): both
// are opened through no-follow folder handles, their bytes compared, and only the inode that
// was compared is removed.
//
// trashFile, deleteFile and checkFile may be called from several threads at once (each on its
// own file); the other calls expect one thread at a time.
//
// The system calls of the layer pass through one gate (SysHook) that tests replace to fail the
// n-th call of a kind with any errno, to shorten a read or a write, or to end the process at a
// given step.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

namespace platform {

// What the program knew of a file when it listed it.
struct FileStamp {
    static constexpr std::int64_t kNoTime = INT64_MIN;
    std::int64_t size = -1;          // bytes; -1 for a file that had vanished when it was measured
    std::int64_t mtime = kNoTime;    // seconds since the epoch; kNoTime when unknown (not compared)
    bool hasId = false;              // dev and ino are known
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    // The (device, inode) of the file's folder as the search opened it. When known, the layer
    // acts only through a handle on that very folder.
    bool hasFolderId = false;
    std::uint64_t folderDev = 0;
    std::uint64_t folderIno = 0;
};

// The stamp of the file at path as it is now (regular files only), with the identity of its
// folder: taken through a handle on the folder opened without following any link, as the acts
// take theirs. False when it is not a regular file, cannot be queried, or a folder of its path
// is a link.
bool stampOf(const QString& path, FileStamp& stamp);

// What a removal is checked against before it acts: the file that stays in place of the one
// removed. prefix false: the kept file holds the same bytes (same size); prefix true: the kept
// file begins with all the bytes of the file removed (a truncated file and a longer one).
struct ContentProof {
    QString keptPath;
    FileStamp keptStamp;
    bool prefix = false;
};

enum class FileResult : int {
    Done = 0,       // the operation was carried out (for a check: the file is there, unchanged)
    Gone,           // the file is not there (ENOENT / ENOTDIR): nothing to do
    Changed,        // not the file that was listed (size, time, inode or kind differ): left alone
    LastCopy,       // left alone: the last present copy of its group (decided by the caller)
    AlreadyThere,   // left alone: it already is where it was to go
    Failed,         // the system refused; nothing changed for the file
    Cancelled,      // not attempted: the user stopped the run
};

// Short English name of a result ("done", "gone", "changed", ...), for logs and tests.
QString resultName(FileResult result);

struct FileOutcome {
    FileResult result = FileResult::Failed;
    int error = 0;        // the system's errno when it refused, else 0
    QString reason;       // why the file was not done (errno text or our own); "" for Done
    QString finalPath;    // where the file is now (moved or copied: the new file)

    bool done() const { return result == FileResult::Done; }
};

// Checks path against stamp (see above). Done when it is the listed file, unchanged.
FileOutcome checkFile(const QString& path, const FileStamp& stamp);

// Moves the file to the trash. Failed (file in place) when it has no usable trash. With a
// proof, only when its content is confirmed (else Changed, file in place).
FileOutcome trashFile(const QString& path, const FileStamp& stamp,
                      const ContentProof* proof = nullptr);

// Deletes the file for good (unlinkat in its held folder). With a proof, only when its content
// is confirmed (else Changed, file in place).
FileOutcome deleteFile(const QString& path, const FileStamp& stamp,
                       const ContentProof* proof = nullptr);

// Moves the file into the existing folder destFolder under destName (the source's own name
// when empty), taking "name (2).ext" and on when the name is taken. AlreadyThere when the target
// is the source itself. finalPath is where the file went. destFolder is opened without
// following links (callers hand it in canonical form). folderDev: the device of destFolder when
// the caller found it a folder in this run (folderDevice); a folder gone or replaced by one on
// another device meanwhile is Failed. With a proof, the file moves only when its content is
// confirmed (else Changed, file in place).
FileOutcome moveFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName = QString(),
                     std::optional<std::uint64_t> folderDev = std::nullopt,
                     const ContentProof* proof = nullptr);

// Copies the file as moveFile moves it, leaving the source in place. Without sync the copy and
// its name are not synced to the disk one by one: the caller syncs the file system once for a
// batch (syncFileSystem) before it relies on the copies.
FileOutcome copyFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName = QString(), bool sync = true);

// The end of a move made as a copy (copyFile, then syncFileSystem): checks the source once more
// and removes it. When the source changed or vanished meanwhile, or cannot be removed, the copy
// is removed again and the source stays (Changed or Failed). Done: finalPath is the copy.
// With a proof, the source is removed only when its content is confirmed (else Changed, the copy
// removed and the source in place).
FileOutcome finishMove(const QString& path, const FileStamp& stamp, const QString& copyPath,
                       const ContentProof* proof = nullptr);

// Removes a copy that copyFile made in this run and that is not to be kept (its file system
// could not be synced). Only a regular file whose stamp matches the copy's is removed.
FileOutcome dropCopy(const QString& copyPath, const FileStamp& copyStamp);

// True when path and folder lie on one file system (a move between them is a rename). Both are
// looked at without following links in their folders.
bool sameFileSystem(const QString& path, const QString& folder);
// The device of an existing folder, opened without following links (a link to one, or a link
// in its path, does not count). False when it cannot be asked.
bool folderDevice(const QString& folder, std::uint64_t& dev);

// Drops the folder handles every thread keeps (each thread closes its own at its next call).
// A caller may start a run with it, so that no handle of an earlier run is used.
void forgetFolderHandles();

// Gives the file a new name in its folder, never replacing anything (Failed with EEXIST when
// the name is taken). finalPath is the new path.
FileOutcome renameFile(const QString& path, const FileStamp& stamp, const QString& newName);

// Why a new file name cannot be used: "" when it can. Refused: empty, ".", "..", a "/" or NUL,
// more than 255 bytes, or a name whose bytes do not give back the same text.
QString badFileNameReason(const QString& name);

// Makes folder and every missing folder above it, one mkdirat per level on a handle of the
// level above, never following a link. Returns 0 or the errno of the level that failed
// (ENOTDIR when a level exists but is not a folder, ELOOP when it is a link). created receives
// the folders it made, top first.
int makeFolders(const QString& folder, QStringList* created = nullptr);

// Removes folder when it is empty (unlinkat with AT_REMOVEDIR in its parent, never
// recursively). The folder is opened as the files in it are (without following links; with a
// known identity (dev, ino) the allowance for a linked search root holds and the folder must be
// that one), and its parent is reached through it. Done when removed; Changed when it is not
// the folder named; Failed with the errno otherwise (ENOTEMPTY, EBUSY, ...). Refused (Failed,
// EPERM) without trying for a mount point, the root, the home folder and the standard folders
// in it (documents, desktop, downloads, music, pictures, videos, templates, public, data and
// configuration homes).
FileOutcome removeEmptyFolder(const QString& folder,
                              std::optional<std::pair<std::uint64_t, std::uint64_t>> identity
                              = std::nullopt);

// True for the folders removeEmptyFolder refuses to remove, looked at by path (removeEmptyFolder
// itself tells a mount point from its handles on the folder and the one above it).
bool isKeptFolder(const QString& folder);

// The n-th name for a file called name when the name is taken: n < 2 gives name itself;
// "photo.jpg" gives "photo (2).jpg", "archive.tar.gz" "archive.tar (2).gz", ".bashrc"
// ".bashrc (2)", "README" "README (2)". The extension is the part from the last "." that is not
// the first character. The base is shortened on a character boundary so that the whole name
// stays within 255 bytes in the file-name encoding.
QString collisionName(const QString& name, int n);

// Writes what is cached for the file system that holds path to the disk (syncfs). 0 or errno.
int syncFileSystem(const QString& path);

// ---- The gate of the system calls ----------------------------------------------------------

enum class SysOp : int {
    Lstat, Open, Read, Write, Fsync, Close, Rename, Link, Unlink, Mkdir, Rmdir, SetTimes,
    SetMode, Trash,
    OpenFolder, // a folder handle: each level of a path, the step to a parent, a trash folder
    kCount
};
QString sysOpName(SysOp op);

class SysHook {
public:
    // For read and write: move at most one byte (a short transfer), not an error.
    static constexpr int kShort = -1;
    virtual ~SysHook() = default;
    // Called before each system call of the layer with its path (for a call on a folder
    // handle: the folder's path, "/" and the name; "" when it works on an open file). Returns 0
    // to make the call, an errno to fail it with that number, or kShort.
    virtual int before(SysOp op, const QByteArray& path) = 0;
};

// Installs a hook (the caller keeps it alive); returns the one it replaces. nullptr: none.
SysHook* setSysHook(SysHook* hook);
// The hook installed now (nullptr: none).
SysHook* sysHook();

// A hook that counts the calls of each kind and fails (or shortens) the n-th call of one kind,
// or runs an action (a kill, in tests) at the n-th call of any kind.
class CountingHook : public SysHook {
public:
    int before(SysOp op, const QByteArray& path) override;

    SysOp failOp = SysOp::kCount;   // kind whose call fails; kCount for none
    int failAt = 0;                 // 1-based number of that kind's call that fails
    int failError = 0;              // errno, or kShort
    bool failAlways = false;        // every call of that kind from failAt on fails
    int stopAt = 0;                 // 1-based number of any call at which onStop runs
    void (*onStop)() = nullptr;
    int calls[int(SysOp::kCount)] = {};
    int total = 0;
};

} // namespace platform
