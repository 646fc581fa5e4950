#pragma once
// The one place in the program that removes, renames, links, trashes or moves the user's files
// and makes or removes folders. Everything else asks this layer.
//
// Every call that acts on a listed file takes the FileStamp the program knew of it (size,
// modification time, and (device, inode) when known) and first checks the file against it with
// lstat: only a regular file that still matches is touched. A path that is gone reports Gone,
// anything else (another size or time, another inode, now a folder, a link or a FIFO) reports
// Changed and is left alone. Every call returns a FileOutcome: what happened, the system's error
// and its text, and where the file ended up.
//
// Nothing is ever overwritten: a move or copy onto a taken name takes the next free name
// "name (2).ext", "name (3).ext", ... A move across file systems and every copy go through a
// hidden file in the target folder (an unnamed O_TMPFILE where the file system has them, else
// ".name.varnelo-XXXXXX"), which is written, synced, read back against the source and only then
// linked under its name without replacing anything; the source of a move is removed last, after
// it was checked once more. So a failure or a kill at any step leaves the source whole, and at
// worst a hidden temporary file or a second complete copy behind.
//
// Trash: the freedesktop trash through GIO, in this process. The result is checked: the file must
// be gone from its place and present under a trash "files/" folder, else the outcome is Failed.
// A file that cannot be trashed stays where it is; it is never deleted instead.
//
// trashFile and deleteFile may be called from several threads at once (each on its own file);
// the other calls expect one thread at a time.
//
// The system calls of the layer pass through one gate (SysHook) that tests replace to fail the
// n-th call of a kind with any errno, to shorten a read or a write, or to end the process at a
// given step.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

// What the program knew of a file when it listed it.
struct FileStamp {
    static constexpr std::int64_t kNoTime = INT64_MIN;
    std::int64_t size = -1;          // bytes; -1 for a file that had vanished when it was measured
    std::int64_t mtime = kNoTime;    // seconds since the epoch; kNoTime when unknown (not compared)
    bool hasId = false;              // dev and ino are known
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
};

// The stamp of the file at path as it is now (lstat; regular files only). False when it is not
// a regular file or cannot be queried.
bool stampOf(const QString& path, FileStamp& stamp);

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

// Moves the file to the trash. Failed (file in place) when it has no usable trash.
FileOutcome trashFile(const QString& path, const FileStamp& stamp);

// Deletes the file for good (unlink).
FileOutcome deleteFile(const QString& path, const FileStamp& stamp);

// Moves the file into the existing folder destFolder under destName (the source's own name
// when empty), taking "name (2).ext" and on when the name is taken. AlreadyThere when the target
// is the source itself. finalPath is where the file went. folderDev: the device of destFolder
// when the caller found it a folder in this run (folderDevice), so that a run of moves into one
// folder does not look at the folder again for each file; a folder gone meanwhile is Failed.
FileOutcome moveFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName = QString(),
                     std::optional<std::uint64_t> folderDev = std::nullopt);

// Copies the file as moveFile moves it, leaving the source in place. Without sync the copy and
// its name are not synced to the disk one by one: the caller syncs the file system once for a
// batch (syncFileSystem) before it relies on the copies.
FileOutcome copyFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName = QString(), bool sync = true);

// The end of a move made as a copy (copyFile, then syncFileSystem): checks the source once more
// and removes it. When the source changed or vanished meanwhile, or cannot be removed, the copy
// is removed again and the source stays (Changed or Failed). Done: finalPath is the copy.
FileOutcome finishMove(const QString& path, const FileStamp& stamp, const QString& copyPath);

// Removes a copy that copyFile made in this run and that is not to be kept (its file system
// could not be synced). Only a regular file whose stamp matches the copy's is removed.
FileOutcome dropCopy(const QString& copyPath, const FileStamp& copyStamp);

// True when path and folder lie on one file system (a move between them is a rename).
bool sameFileSystem(const QString& path, const QString& folder);
// The device of an existing folder (a link to one does not count). False when it cannot be
// asked.
bool folderDevice(const QString& folder, std::uint64_t& dev);

// Gives the file a new name in its folder, never replacing anything (Failed with EEXIST when
// the name is taken). finalPath is the new path.
FileOutcome renameFile(const QString& path, const FileStamp& stamp, const QString& newName);

// Why a new file name cannot be used: "" when it can. Refused: empty, ".", "..", a "/" or NUL,
// more than 255 bytes, or a name whose bytes do not give back the same text.
QString badFileNameReason(const QString& name);

// Makes folder and every missing folder above it, one mkdir per level. Returns 0 or the errno
// of the level that failed (EEXIST when a level exists but is not a folder). created receives
// the folders it made, top first.
int makeFolders(const QString& folder, QStringList* created = nullptr);

// Removes folder when it is empty (rmdir, never recursively). Done when removed; Failed with
// the errno otherwise (ENOTEMPTY, EBUSY, ...). Refused (Failed, EPERM) without trying for a
// mount point, the root, the home folder and the standard folders in it (documents, desktop,
// downloads, music, pictures, videos, templates, public, data and configuration homes).
FileOutcome removeEmptyFolder(const QString& folder);

// True for the folders removeEmptyFolder refuses to remove.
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
    SetMode, Trash, kCount
};
QString sysOpName(SysOp op);

class SysHook {
public:
    // For read and write: move at most one byte (a short transfer), not an error.
    static constexpr int kShort = -1;
    virtual ~SysHook() = default;
    // Called before each system call of the layer with its path ("" when it works on an open
    // file). Returns 0 to make the call, an errno to fail it with that number, or kShort.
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
