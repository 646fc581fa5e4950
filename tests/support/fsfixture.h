#pragma once
// Helpers for tests that act on real files and need what a plain temporary folder cannot give:
// a child process (to drop to an unprivileged user, to mount file systems in a private mount
// namespace, to be killed), small mounts (tmpfs of a given size, an ext2 image, read-only
// remounts) and snapshots of whole trees to check that no byte was lost.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

namespace testing_support {

// What a child run gave: ok, skipped (with the reason) or failed (with the failures).
struct ChildResult {
    enum Kind { Ok, Skipped, Failed, Killed } kind = Failed;
    QString text;
    int signal = 0;
};

// Runs body in a forked child in a private mount namespace (mounts made there vanish with it).
// body returns "" when all held, "SKIP: reason" when it could not run, else the failures.
// The child ends without running destructors of the parent's objects.
ChildResult runInChild(const std::function<QString()>& body);

// In a child: makes the calling process the unprivileged user nobody (65534). False on failure.
bool becomeNobody();
constexpr unsigned kNobody = 65534;

// In a child (private mount namespace): mounts a tmpfs of sizeKb at dir, an ext2 file system
// of sizeKb (in an image file beside dir) at dir, or remounts dir read-only. "" on success,
// else why not.
QString mountTmpfs(const QString& dir, int sizeKb);
QString mountExt2(const QString& dir, int sizeKb);
QString remountReadOnly(const QString& dir);

// Every regular file under the roots (recursively, also dot-files), path -> content.
using Snapshot = QMap<QString, QByteArray>;
Snapshot snapshot(const QStringList& roots);

// Checks that every content of before (but those in allowedLost) still exists in after,
// somewhere, and that every file of before that is still in its place has its content.
// Returns "" or the faults found.
QString checkNothingLost(const Snapshot& before, const Snapshot& after,
                         const QStringList& allowedLost = {});

// A chain of depth nested folders "d" under root, made with openat so that no path handed to
// the system is ever longer than a name; at each level in files a file of that name holding
// "same" is written. True when all was made.
bool makeFolderChain(const QString& root, int depth, const std::map<int, const char*>& files);
// Removes such a chain and its files from the bottom up, again with openat only.
void removeFolderChain(const QString& root);

// Removes everything inside root (not too deep a tree: one level of recursion per folder level)
// with openat only, so that paths of any length go.
void removeContents(const QString& root);

// Sets the modification time (seconds) of a file. True on success.
bool setMTime(const QString& path, qint64 secs);

} // namespace testing_support
