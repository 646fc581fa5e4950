// The public calls of the file-operation layer: each holds the file (a checked handle on its
// folder and its name there) and acts through that handle. The handles are fileopsfolder.cpp's,
// the trash fileopstrash.cpp's, moves and copies fileopscopy.cpp's, the content proof
// fileopsproof.cpp's.

#include "platform/fileops.h"

#include "platform/fileopsact.h"
#include "platform/fileopsfolder.h"
#include "platform/fileopssys.h"
#include "platform/fileopstrash.h"
#include "platform/nativepath.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace fileops_detail;

namespace {

FolderExpect expectOf(const FileStamp& s) { return {s.hasFolderId, s.folderDev, s.folderIno}; }

// A Gone that a failing call reported while something is still at the file's name (looked at
// through its folder's handle) is a failure.
FileOutcome confirmed(const QString& path, const FileStamp& stamp, FileOutcome o)
{
    if (o.result != FileResult::Gone)
        return o;
    QByteArray folder, name;
    FolderRef f;
    struct stat st;
    if (splitPath(enc(path), folder, name) && openFolder(folder, expectOf(stamp), f).done()
        && ::fstatat(f->fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        o.result = FileResult::Failed;
        if (o.error == 0)
            o.error = EIO;
    }
    return o;
}

// Removes the copy at copyPath (a copy of this run's that is not to be kept).
void dropCopyAt(const QString& copyPath)
{
    QByteArray folder, name;
    FolderRef f;
    if (splitPath(enc(copyPath), folder, name)
        && openPlainFolder(fromNative(folder), QStringLiteral("copy's folder"), f).done())
        dropOwn(*f, name);
}

QByteArray realPath(const QByteArray& p)
{
    char* r = ::realpath(p.constData(), nullptr);
    if (!r)
        return QByteArray();
    const QByteArray out(r);
    std::free(r);
    return out;
}

// The folder above self, opened through self itself (no path resolved from the root); mount
// tells whether self is a mount point or the root (the folder above is on another device, or
// is self).
FileOutcome openAbove(const Folder& self, Folder& parent, bool& mount)
{
    if (failed(SysOp::OpenFolder, self.path, ".."))
        return failure(errno, QStringLiteral("cannot open the folder above it"));
    parent.fd = ::openat(self.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat up;
    if (parent.fd < 0 || ::fstat(parent.fd, &up) != 0)
        return failure(errno, QStringLiteral("cannot open the folder above it"));
    mount = up.st_dev != self.dev || up.st_ino == self.ino;
    return outcome(FileResult::Done);
}

// The folder at level name in dir (a handle), made when missing. -1 and errno (ELOOP: a link).
int openOrMake(int dir, const QByteArray& dirPath, const QByteArray& name, bool& made)
{
    made = false;
    auto openIt = [&] {
        if (failed(SysOp::OpenFolder, dirPath, name.constData()))
            return -1;
        return ::openat(dir, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };
    int fd = openIt();
    if (fd < 0 && errno == ENOENT) {
        if (sysMkdirAt(dir, dirPath, name.constData(), 0777) == 0)
            made = true;
        else if (errno != EEXIST)
            return -1;
        fd = openIt();
    }
    if (fd < 0) {
        const int e = errno;
        struct stat st;
        errno = (e == ENOTDIR || e == ELOOP)
                        && ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISLNK(st.st_mode)
                    ? ELOOP
                    : e;
    }
    return fd;
}

} // namespace

// ---- Names and the gate -----------------------------------------------------------------------

QString resultName(FileResult r)
{
    switch (r) {
    case FileResult::Done: return QStringLiteral("done");
    case FileResult::Gone: return QStringLiteral("gone");
    case FileResult::Changed: return QStringLiteral("changed");
    case FileResult::LastCopy: return QStringLiteral("last copy");
    case FileResult::AlreadyThere: return QStringLiteral("already there");
    case FileResult::Failed: return QStringLiteral("failed");
    case FileResult::Cancelled: return QStringLiteral("cancelled");
    }
    return QString();
}

QString sysOpName(SysOp op)
{
    static const char* const names[] = {"lstat", "open",  "read",   "write", "fsync",
                                        "close", "rename", "link",  "unlink", "mkdir",
                                        "rmdir", "settimes", "setmode", "trash", "openfolder"};
    static_assert(sizeof names / sizeof names[0] == std::size_t(SysOp::kCount));
    const int i = int(op);
    return i >= 0 && i < int(SysOp::kCount) ? QString::fromLatin1(names[i]) : QString();
}

int CountingHook::before(SysOp op, const QByteArray&)
{
    ++total;
    const int n = ++calls[int(op)];
    if (stopAt > 0 && total == stopAt && onStop)
        onStop();
    if (op == failOp && (n == failAt || (failAlways && n >= failAt)))
        return failError;
    return 0;
}

bool stampOf(const QString& path, FileStamp& stamp)
{
    // Through a folder handle opened without following links, as every act of the layer: a
    // link swapped in for a folder of the path gives no stamp, never the stamp of a file
    // behind it. Uncached, so that the act that follows opens the folder by itself.
    QByteArray folder, name;
    FolderRef f;
    struct stat st;
    if (!splitPath(enc(path), folder, name) || !openFolder(folder, FolderExpect(), f, false).done()
        || sysStatAt(f->fd, f->path, name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim.tv_sec;
    stamp.hasId = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.hasFolderId = true;
    stamp.folderDev = std::uint64_t(f->dev);
    stamp.folderIno = std::uint64_t(f->ino);
    return true;
}

QString badFileNameReason(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("the name is empty");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\".\" and \"..\" are not file names");
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("a file name cannot hold \"/\" or NUL");
    const QByteArray b = enc(name);
    if (b.size() > kMaxName)
        return QStringLiteral("the name is longer than 255 bytes");
    if (fromNative(b) != name)
        return QStringLiteral("the name cannot be written in the file-name encoding");
    return QString();
}

// ---- Acts on listed files ---------------------------------------------------------------------

FileOutcome checkFile(const QString& path, const FileStamp& stamp)
{
    Held h;
    return confirmed(path, stamp, hold(path, stamp, h));
}

FileOutcome trashFile(const QString& path, const FileStamp& stamp, const ContentProof* proof)
{
    Held h;
    FileOutcome o = hold(path, stamp, h);
    if (o.done() && proof)
        o = confirmContent(h, *proof);
    if (o.done())
        o = trashHeld(h);
    return confirmed(path, stamp, o);
}

FileOutcome deleteFile(const QString& path, const FileStamp& stamp, const ContentProof* proof)
{
    Held h;
    FileOutcome o = hold(path, stamp, h);
    if (o.done() && proof) {
        o = confirmContent(h, *proof);
        // The name must still hold the inode that was compared.
        if (o.done() && !stillHeld(h))
            o = changed(QStringLiteral("another file has its name now"));
    }
    if (o.done())
        o = sysUnlinkAt(h.dir(), h.folderPath(), h.cname()) == 0 ? outcome(FileResult::Done)
                                                                 : fromErrno(errno);
    return confirmed(path, stamp, o);
}

FileOutcome renameFile(const QString& path, const FileStamp& stamp, const QString& newName)
{
    const QString bad = badFileNameReason(newName);
    if (!bad.isEmpty())
        return outcome(FileResult::Failed, EINVAL, bad);
    Held h;
    FileOutcome o = hold(path, stamp, h);
    if (!o.done())
        return confirmed(path, stamp, o);
    const QByteArray to = enc(newName);
    const QString target = fromNative(joined(h.folderPath(), to));
    if (to == h.name)
        return outcome(FileResult::AlreadyThere, 0, QStringLiteral("the name is the same"), path);
    if (renameNoReplace(h.dir(), h.folderPath(), h.cname(), h.dir(), h.folderPath(), to.constData()) != 0)
        return confirmed(path, stamp, fromErrno(errno));
    return arrivedAt(h, *h.folder, to, target);
}

FileOutcome moveFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName, std::optional<std::uint64_t> folderDev,
                     const ContentProof* proof)
{
    Held h;
    FileOutcome o = hold(path, stamp, h);
    if (o.done())
        o = transfer(h, destFolder, destName, false, true, folderDev, proof);
    return confirmed(path, stamp, o);
}

FileOutcome copyFile(const QString& path, const FileStamp& stamp, const QString& destFolder,
                     const QString& destName, bool sync)
{
    Held h;
    FileOutcome o = hold(path, stamp, h);
    if (o.done())
        o = transfer(h, destFolder, destName, true, sync, std::nullopt, nullptr);
    return confirmed(path, stamp, o);
}

FileOutcome finishMove(const QString& path, const FileStamp& stamp, const QString& copyPath,
                       const ContentProof* proof)
{
    Held h;
    FileOutcome c = hold(path, stamp, h);
    if (c.done() && proof)
        c = confirmContent(h, *proof);
    if (!c.done()) {
        // Changed or vanished since it was copied: the copy is not the listed file.
        dropCopyAt(copyPath);
        if (c.result == FileResult::Gone)
            c = changed(QStringLiteral("it vanished while it was copied"));
        return confirmed(path, stamp, c);
    }
    if (sysUnlinkAt(h.dir(), h.folderPath(), h.cname()) != 0) {
        const int e = errno;
        dropCopyAt(copyPath);
        return failure(e, QStringLiteral("cannot remove the file from its folder"));
    }
    return outcome(FileResult::Done, 0, QString(), copyPath);
}

FileOutcome dropCopy(const QString& copyPath, const FileStamp& copyStamp)
{
    return deleteFile(copyPath, copyStamp);
}

// ---- Folders ------------------------------------------------------------------------------------

bool folderDevice(const QString& folder, std::uint64_t& dev)
{
    FolderRef f;
    if (!openPlainFolder(folder, QStringLiteral("folder"), f).done())
        return false;
    dev = std::uint64_t(f->dev);
    return true;
}

bool sameFileSystem(const QString& path, const QString& folder)
{
    QByteArray parent, name;
    FolderRef p, f;
    struct stat st;
    return splitPath(enc(path), parent, name)
           && openPlainFolder(fromNative(parent), QStringLiteral("folder"), p).done()
           && ::fstatat(p->fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
           && openPlainFolder(folder, QStringLiteral("folder"), f).done() && f->dev == st.st_dev;
}

int makeFolders(const QString& folder, QStringList* created)
{
    const QString f = QDir::cleanPath(folder);
    const QByteArray p = enc(f);
    if (!f.startsWith(QLatin1Char('/')) || fromNative(p) != f || p.contains('\0'))
        return EINVAL;
    if (failed(SysOp::OpenFolder, "/"))
        return errno;
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    QByteArray cur = "/";
    for (qsizetype i = 1; fd >= 0 && i < p.size();) {
        qsizetype end = p.indexOf('/', i);
        if (end < 0)
            end = p.size();
        const QByteArray level = p.mid(i, end - i);
        i = end + 1;
        bool made = false;
        const int next = openOrMake(fd, cur, level, made);
        const int e = errno;
        ::close(fd);
        if (next < 0)
            return e;
        fd = next;
        cur = joined(cur, level);
        if (made && created)
            created->append(fromNative(cur));
    }
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

namespace {

// The root, the home folder and the desktop's standard folders, by name (f: a clean path).
bool keptByName(const QString& f)
{
    if (f.isEmpty() || f == QLatin1String("/"))
        return true;
    static const QStandardPaths::StandardLocation kLocations[] = {
        QStandardPaths::HomeLocation,     QStandardPaths::DocumentsLocation,
        QStandardPaths::DesktopLocation,  QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation,    QStandardPaths::PicturesLocation,
        QStandardPaths::MoviesLocation,   QStandardPaths::GenericDataLocation,
        QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
    };
    const QByteArray canon = realPath(enc(f));
    for (auto loc : kLocations) {
        const QString w = QStandardPaths::writableLocation(loc);
        if (w.isEmpty())
            continue;
        const QString wc = QDir::cleanPath(w);
        if (f == wc || (!canon.isEmpty() && canon == realPath(enc(wc))))
            return true;
    }
    for (const char* extra : {"Templates", "Public"}) {
        const QString w = QDir::homePath() + QLatin1Char('/') + QLatin1String(extra);
        if (f == w)
            return true;
    }
    return false;
}

} // namespace

bool isKeptFolder(const QString& folder)
{
    const QString f = QDir::cleanPath(folder);
    if (keptByName(f))
        return true;
    // A mount point, told from handles on the folder (no link followed) and the one above it.
    FolderRef self;
    if (!openPlainFolder(f, QStringLiteral("folder"), self).done())
        return false;
    Folder parent;
    bool mount = false;
    return !openAbove(*self, parent, mount).done() || mount; // cannot tell: keep it
}

FileOutcome removeEmptyFolder(const QString& folder,
                              std::optional<std::pair<std::uint64_t, std::uint64_t>> identity)
{
    const QString f = QDir::cleanPath(folder);
    // A mount point is told below, from the handles on the folder and the one above it.
    if (keptByName(f))
        return outcome(FileResult::Failed, EPERM, QStringLiteral("this folder is always kept"));
    const QByteArray p = enc(f);
    QByteArray parentPath, name;
    if (fromNative(p) != f || !splitPath(p, parentPath, name))
        return outcome(FileResult::Failed, EINVAL,
                       QStringLiteral("the folder name cannot be handled faithfully"));
    FolderExpect expect;
    if (identity)
        expect = {true, identity->first, identity->second};
    FolderRef self;
    FileOutcome o = openFolder(p, expect, self, false);
    if (!o.done())
        return o;
    // Its parent through the folder itself, so that the name removed is this folder's.
    Folder parent;
    bool mount = false;
    o = openAbove(*self, parent, mount);
    if (!o.done())
        return o;
    parent.path = parentPath;
    if (mount)
        return outcome(FileResult::Failed, EPERM, QStringLiteral("this folder is always kept"));
    struct stat st;
    if (sysStatAt(parent.fd, parent.path, name.constData(), &st) != 0 || st.st_dev != self->dev
        || st.st_ino != self->ino)
        return changed(QStringLiteral("another folder has its name now"));
    if (sysRmdirAt(parent.fd, parent.path, name.constData()) != 0)
        return fromErrno(errno);
    dropCachedFolder(p);
    return outcome(FileResult::Done, 0, QString(), f);
}

QString collisionName(const QString& name, int n)
{
    if (n < 2)
        return name;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    QString base = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    const QString tail = QStringLiteral(" (%1)").arg(n) + ext;
    const qsizetype room = kMaxName - enc(tail).size();
    while (!base.isEmpty() && enc(base).size() > room) {
        // Drop one whole character (a surrogate pair together).
        qsizetype cut = base.size() - 1;
        if (cut > 0 && base.at(cut).isLowSurrogate() && base.at(cut - 1).isHighSurrogate())
            --cut;
        base.truncate(cut);
    }
    return base + tail;
}

int syncFileSystem(const QString& path)
{
    // A folder, or the folder of a file.
    FolderRef f;
    FileOutcome o = openPlainFolder(path, QStringLiteral("folder"), f);
    QByteArray folder, name;
    if (!o.done() && o.error == ENOTDIR && splitPath(enc(path), folder, name))
        o = openPlainFolder(fromNative(folder), QStringLiteral("folder"), f);
    if (!o.done())
        return o.error ? o.error : EINVAL;
    const int fd = sysOpenAt(f->fd, f->path, ".", O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return errno;
    if (failed(SysOp::Fsync, f->path)) {
        const int e = errno;
        sysClose(fd);
        return e;
    }
    const int rc = ::syncfs(fd);
    const int e = errno;
    sysClose(fd);
    return rc == 0 ? 0 : e;
}

} // namespace platform
