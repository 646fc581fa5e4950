#pragma once
// Inside the file-operation layer (src/platform/fileops*.cpp only): the gate through which every
// system call of the layer passes, the calls themselves on folder handles, and the helpers that
// turn their results into FileOutcomes.
//
// Each call on a handle names what it works on as (folder, name): the folder's path bytes as
// the layer opened it and the entry's name in it. The hook sees "folder/name"; the text is only
// built when a hook is installed.

#include "platform/fileops.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform::fileops_detail {

constexpr int kMaxName = 255;
constexpr std::size_t kBlock = 256 * 1024;
constexpr unsigned kRenameNoReplace = 1u; // RENAME_NOREPLACE
constexpr unsigned kRenameExchange = 2u;  // RENAME_EXCHANGE

QByteArray enc(const QString& path);
QString errorText(int e);

// "folder/name" ("/name" under the root).
QByteArray joined(const QByteArray& folder, const QByteArray& name);

// The gate: asks the hook (if any) about a call of kind op on folder/name, sets errno when the
// call is to fail. Returns what the hook said (0: make the call; > 0: an errno; kShort).
int gate(SysOp op, const QByteArray& folder, const char* name = nullptr);
inline bool failed(SysOp op, const QByteArray& folder, const char* name = nullptr)
{
    return gate(op, folder, name) > 0;
}

// The calls on handles (dir: a folder handle; its path bytes for the hook). -1 and errno on
// failure, as the system calls.
int sysStatAt(int dir, const QByteArray& folder, const char* name, struct stat* st);
int sysOpenAt(int dir, const QByteArray& folder, const char* name, int flags, mode_t mode = 0);
int sysRenameAt(int fromDir, const QByteArray& fromFolder, const char* from, int toDir,
                const QByteArray& toFolder, const char* to, unsigned flags);
int sysLinkAt(int fromDir, const QByteArray& fromFolder, const char* from, int toDir,
              const char* to, int flags);
int sysUnlinkAt(int dir, const QByteArray& folder, const char* name);
int sysRmdirAt(int dir, const QByteArray& folder, const char* name);
int sysMkdirAt(int dir, const QByteArray& folder, const char* name, mode_t mode);
int sysFsync(int fd);
// Closes fd and keeps errno.
void sysClose(int fd);

// Renames without replacing anything; where the file system cannot (EINVAL, ENOSYS), links
// and unlinks. On failure nothing changed and errno tells why.
int renameNoReplace(int fromDir, const QByteArray& fromFolder, const char* from, int toDir,
                    const QByteArray& toFolder, const char* to);

// Reads up to n bytes; fewer only at the end of the file. -1 on error. With at >= 0 it reads
// from that offset (pread) and leaves the file position alone.
ssize_t readFull(int fd, char* buf, std::size_t n, off_t at = -1);
// Writes all n bytes, going on after short writes. False on error.
bool writeFull(int fd, const char* buf, std::size_t n);

// Two blocks of kBlock bytes per thread, for copies and comparisons (not cleared: every byte
// used was read first).
struct Buffers {
    char* a;
    char* b;
};
Buffers threadBuffers();

FileOutcome outcome(FileResult r, int e = 0, const QString& reason = QString(),
                    const QString& finalPath = QString());
// ENOENT and ENOTDIR: Gone; anything else: Failed. what: a prefix for the errno text.
FileOutcome fromErrno(int e, const QString& what = QString());
// Like fromErrno, but never Gone: the call failed for a file that is there.
FileOutcome failure(int e, const QString& what);
FileOutcome changed(const QString& why);

// Compares what fstatat found with the stamp. Done (finalPath = path) when it is the listed
// file.
FileOutcome compare(const struct stat& st, const FileStamp& s, const QString& path);
bool sameFile(const struct stat& a, const struct stat& b);

} // namespace platform::fileops_detail
