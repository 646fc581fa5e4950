// The freedesktop trash (Trash specification 1.0), written by the layer on folder handles, so
// that a file is moved into the trash from the very folder that was checked, whatever happens
// to its path meanwhile.
//
// Which trash: the home trash $XDG_DATA_HOME/Trash (by default ~/.local/share/Trash) for a file
// on the device that holds it; for a file on any other mount, a trash at the top folder of that
// mount ($topdir): $topdir/.Trash/$uid when $topdir/.Trash is a folder (not a link) with the
// sticky bit, else $topdir/.Trash-$uid. A trash folder the layer makes has mode 0700; one it
// uses must be a folder, not a link, and ($uid, .Trash-$uid and their files/ and info/) owned by
// the user. The top folder is found by stepping up from the held folder ("..") while the mount
// stays the same, so no path is followed there. The desktop keeps no trash on mounts such as
// tmpfs, proc or overlay: a file there gets none and stays. A file is never copied into a trash
// on another file system.
//
// The record: info/NAME.trashinfo, made with O_EXCL (which also reserves NAME among threads and
// programs trashing at the same time), holding
//     [Trash Info]
//     Path=<the original path, its bytes percent-encoded>
//     DeletionDate=YYYY-MM-DDThh:mm:ss   (local time)
// with Path absolute for the home trash and relative to $topdir for a top-folder trash. It is
// written whole and closed (a failing or short write, a full disk, removes it and leaves the
// file in place) before the file is renamed from its held folder into files/NAME without
// replacing anything; when NAME is taken in files/ or in info/, the next free name
// "NAME (2).ext", ... is taken; when the rename fails, the record is removed again.
//
// The record is not synced file by file: a sync costs a flush of the disk for each file (3.4 ms
// measured on an ext4 disk, 0.6 ms per file with four threads at once), which would make a
// trash run of 100,000 files take a minute instead of seconds. After a crash the trashed file
// is in files/ either way, never lost; its record reaches the disk with the next writeback.

#include "platform/fileopstrash.h"

#include "platform/nativepath.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::fileops_detail {

namespace {

const QByteArray kRecordSuffix = ".trashinfo";

struct TrashDir {
    FolderRef files;
    FolderRef info;
    QByteArray top;                   // a top-folder trash: its $topdir now; "" for the home trash
    QHash<QByteArray, int> lastIndex; // name -> last index taken (guarded by g_mutex)
};
using TrashRef = std::shared_ptr<TrashDir>;

// The trashes found so far, shared by the threads that trash side by side.
std::mutex g_mutex;
struct Found {
    QByteArray homeKey; // HOME and the data home the two below belong to
    bool homeKnown = false;
    dev_t homeDev = 0;
    TrashRef home;
    QHash<quint64, TrashRef> tops; // by the mount's id
};
Found& found()
{
    static Found f;
    return f;
}

QByteArray homeFolder()
{
    const QByteArray h = qgetenv("HOME");
    if (h.startsWith('/'))
        return h;
    struct passwd pw;
    struct passwd* res = nullptr;
    char buf[4096];
    if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_dir
        && res->pw_dir[0] == '/')
        return QByteArray(res->pw_dir);
    return QByteArray();
}

QByteArray dataHome(const QByteArray& home)
{
    const QByteArray x = qgetenv("XDG_DATA_HOME");
    if (x.startsWith('/'))
        return x;
    return home.isEmpty() ? QByteArray() : home + "/.local/share";
}

// The device the home trash lies on: its own, else the data home's, else the home folder's
// (the trash is made when first needed). False when none of them is there.
bool homeTrashDevice(const QByteArray& home, const QByteArray& data, dev_t& dev)
{
    const QByteArray key = home + '\0' + data;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (found().homeKey == key && found().homeKnown) {
            dev = found().homeDev;
            return true;
        }
    }
    struct stat st;
    for (const QByteArray& p : {data.isEmpty() ? data : data + "/Trash", data, home}) {
        if (p.isEmpty() || ::stat(p.constData(), &st) != 0)
            continue;
        dev = st.st_dev;
        std::lock_guard<std::mutex> lock(g_mutex);
        if (found().homeKey != key) {
            found().homeKey = key;
            found().home.reset();
        }
        found().homeKnown = true;
        found().homeDev = dev;
        return true;
    }
    return false;
}

std::shared_ptr<Folder> folderOf(int fd, const QByteArray& path)
{
    auto f = std::make_shared<Folder>();
    f->fd = fd;
    f->path = path;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        f->dev = st.st_dev;
        f->ino = st.st_ino;
    }
    return f;
}

// Opens the trash folder name in parent without following a link, making it (mode 0700) when
// it is missing and make is set. own: it must belong to the user.
FileOutcome trashLevel(const Folder& parent, const QByteArray& name, bool make, bool own,
                       FolderRef& out)
{
    const QByteArray path = joined(parent.path, name);
    const QString shown = fromNative(path);
    auto openIt = [&] {
        if (failed(SysOp::OpenFolder, parent.path, name.constData()))
            return -1;
        return ::openat(parent.fd, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    };
    int fd = openIt();
    if (fd < 0 && errno == ENOENT && make) {
        if (sysMkdirAt(parent.fd, parent.path, name.constData(), 0700) != 0 && errno != EEXIST)
            return failure(errno, QStringLiteral("cannot make the trash folder %1").arg(shown));
        fd = openIt();
    }
    if (fd < 0) {
        const int e = errno;
        struct stat st;
        if ((e == ENOTDIR || e == ELOOP)
            && ::fstatat(parent.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(st.st_mode))
            return outcome(FileResult::Failed, ELOOP,
                           QStringLiteral("the trash folder %1 is a link").arg(shown));
        return failure(e, QStringLiteral("cannot open the trash folder %1").arg(shown));
    }
    auto f = folderOf(fd, path);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failure(errno, QStringLiteral("cannot look at the trash folder %1").arg(shown));
    if (own && st.st_uid != ::getuid())
        return outcome(FileResult::Failed, EPERM,
                       QStringLiteral("the trash folder %1 belongs to another user").arg(shown));
    out = std::move(f);
    return outcome(FileResult::Done);
}

// files/ and info/ of the trash folder dir.
FileOutcome trashInside(const Folder& dir, TrashDir& t)
{
    FileOutcome o = trashLevel(dir, "files", true, true, t.files);
    if (o.done())
        o = trashLevel(dir, "info", true, true, t.info);
    return o;
}

// Makes the missing folders of the data home (the user's own path, links in it followed).
int makeDataHome(const QByteArray& data)
{
    struct stat st;
    if (::stat(data.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    for (qsizetype i = 1; i <= data.size(); ++i) {
        if (i < data.size() && data[i] != '/')
            continue;
        const QByteArray level = data.left(i);
        if (::stat(level.constData(), &st) == 0)
            continue;
        if ((failed(SysOp::Mkdir, level) || ::mkdir(level.constData(), 0700) != 0) && errno != EEXIST)
            return errno;
    }
    return 0;
}

FileOutcome homeTrash(const QByteArray& home, const QByteArray& data, TrashRef& out)
{
    const QByteArray key = home + '\0' + data;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (found().homeKey == key && found().home) {
            out = found().home;
            return outcome(FileResult::Done);
        }
    }
    if (const int e = makeDataHome(data))
        return failure(e, QStringLiteral("cannot make the data folder %1").arg(fromNative(data)));
    // The home trash is reached as the user's own data home names it; its files/ and info/
    // without following links.
    const QByteArray path = data + "/Trash";
    if (failed(SysOp::OpenFolder, path))
        return failure(errno, QStringLiteral("cannot open the home trash"));
    int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if ((failed(SysOp::Mkdir, path) || ::mkdir(path.constData(), 0700) != 0) && errno != EEXIST)
            return failure(errno, QStringLiteral("cannot make the home trash %1").arg(fromNative(path)));
        fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0)
        return failure(errno, QStringLiteral("cannot open the home trash %1").arg(fromNative(path)));
    const auto dir = folderOf(fd, path);
    auto t = std::make_shared<TrashDir>();
    FileOutcome o = trashInside(*dir, *t);
    if (!o.done())
        return o;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (found().homeKey == key)
        found().home = t;
    out = std::move(t);
    return outcome(FileResult::Done);
}

struct MountIdent {
    quint64 mnt = 0; // 0 when the kernel does not tell
    dev_t dev = 0;
    ino_t ino = 0;
};

bool mountIdent(int fd, MountIdent& m)
{
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &sx) != 0)
        return false;
    m.mnt = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    m.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    m.ino = sx.stx_ino;
    return true;
}

// The top folder of the mount that holds f: up through ".." while the mount stays the same.
FileOutcome findTop(const Folder& f, FolderRef& top)
{
    int cur = ::fcntl(f.fd, F_DUPFD_CLOEXEC, 0);
    MountIdent here;
    if (cur < 0 || !mountIdent(cur, here)) {
        const int e = errno;
        if (cur >= 0)
            ::close(cur);
        return failure(e, QStringLiteral("cannot find the top folder of its mount"));
    }
    for (int depth = 0; depth < 4096; ++depth) {
        if (failed(SysOp::OpenFolder, f.path, "..")) {
            const int e = errno;
            ::close(cur);
            return failure(e, QStringLiteral("cannot find the top folder of its mount"));
        }
        const int up = ::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        MountIdent above;
        const bool same = up >= 0 && mountIdent(up, above) && above.mnt == here.mnt
                          && above.dev == here.dev && above.ino != here.ino;
        if (!same) {
            if (up >= 0)
                ::close(up);
            break;
        }
        ::close(cur);
        cur = up;
        here = above;
    }
    auto t = folderOf(cur, QByteArray());
    t->path = currentPath(*t);
    top = std::move(t);
    return outcome(FileResult::Done);
}

// File systems the desktop keeps no trash on (memory, kernel and overlay file systems).
bool keepsNoTrash(int fd)
{
    struct statfs s {};
    if (::fstatfs(fd, &s) != 0)
        return false;
    switch (static_cast<unsigned long>(s.f_type)) {
    case TMPFS_MAGIC: case RAMFS_MAGIC: case PROC_SUPER_MAGIC: case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC: case OVERLAYFS_SUPER_MAGIC: case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC: case DEBUGFS_MAGIC: case SECURITYFS_MAGIC: case TRACEFS_MAGIC:
    case HUGETLBFS_MAGIC: case BPF_FS_MAGIC: case PSTOREFS_MAGIC: case EFIVARFS_MAGIC:
    case AUTOFS_SUPER_MAGIC: case SELINUX_MAGIC: case NSFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// $topdir/.Trash/$uid, when $topdir/.Trash is a folder (not a link) with the sticky bit.
FileOutcome sharedTrash(const Folder& top, const QByteArray& uid, FolderRef& dir)
{
    struct stat st;
    if (sysStatAt(top.fd, top.path, ".Trash", &st) != 0 || !S_ISDIR(st.st_mode)
        || !(st.st_mode & S_ISVTX))
        return outcome(FileResult::Failed, ENOENT, QStringLiteral("no shared trash folder"));
    FolderRef shared;
    FileOutcome o = trashLevel(top, ".Trash", false, false, shared);
    if (o.done())
        o = trashLevel(*shared, uid, true, true, dir);
    return o;
}

FileOutcome topTrash(const Held& h, TrashRef& out)
{
    MountIdent m;
    if (!mountIdent(h.dir(), m))
        return failure(errno, QStringLiteral("cannot look at its folder"));
    const quint64 key = m.mnt ? m.mnt : (quint64(m.dev) | (quint64(1) << 63));
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const TrashRef t = found().tops.value(key);
        if (t && t->files->dev == h.st.st_dev) {
            out = t;
            return outcome(FileResult::Done);
        }
    }
    FolderRef top;
    FileOutcome o = findTop(*h.folder, top);
    if (!o.done())
        return o;
    if (keepsNoTrash(top->fd))
        return outcome(FileResult::Failed, ENOTSUP, QStringLiteral("no trash on this file system"));
    const QByteArray uid = QByteArray::number(uint(::getuid()));
    FolderRef dir;
    o = sharedTrash(*top, uid, dir);
    if (!o.done())
        o = trashLevel(*top, ".Trash-" + uid, true, true, dir);
    if (!o.done())
        return o;
    auto t = std::make_shared<TrashDir>();
    t->top = top->path;
    o = trashInside(*dir, *t);
    if (!o.done())
        return o;
    std::lock_guard<std::mutex> lock(g_mutex);
    found().tops.insert(key, t);
    out = std::move(t);
    return outcome(FileResult::Done);
}

void dropTrash(const TrashRef& t)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (found().home == t)
        found().home.reset();
    for (auto it = found().tops.begin(); it != found().tops.end();)
        it = it.value() == t ? found().tops.erase(it) : std::next(it);
}

// The n-th name of a file in the trash: the name itself, then "name (2).ext", ...; shortened
// (on a character boundary) so that its record's name stays within 255 bytes.
QByteArray trashName(const QByteArray& name, int n)
{
    const qsizetype room = kMaxName - kRecordSuffix.size();
    QByteArray base = name;
    QByteArray tail;
    if (n >= 2) {
        const qsizetype dot = name.lastIndexOf('.');
        const QByteArray ext = dot > 0 ? name.mid(dot) : QByteArray();
        base = dot > 0 ? name.left(dot) : name;
        tail = " (" + QByteArray::number(n) + ")";
        if (tail.size() + ext.size() <= room / 2)
            tail += ext;
    }
    qsizetype keep = std::min(base.size(), room - tail.size());
    if (keep < base.size())
        while (keep > 0 && (uchar(base[keep]) & 0xC0) == 0x80)
            --keep; // not inside a UTF-8 sequence
    return base.left(keep) + tail;
}

QByteArray recordText(const QByteArray& path)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray s = "[Trash Info]\nPath=";
    s.reserve(s.size() + path.size() * 3 + 40);
    for (const char c : path) {
        const uchar u = uchar(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
            || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            s += c;
        } else {
            s += '%';
            s += hex[u >> 4];
            s += hex[u & 15];
        }
    }
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    char date[32] = "";
    if (::localtime_r(&now, &local))
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    s += "\nDeletionDate=";
    s += date;
    s += '\n';
    return s;
}

// The path the record names: absolute for the home trash, relative to $topdir for a top-folder
// trash (absolute when the folder does not lie under it as the kernel sees it now).
QByteArray recordPath(const Held& h, const TrashDir& t)
{
    if (!t.top.isEmpty()) {
        const QByteArray now = currentPath(*h.folder);
        if (!now.isEmpty()) {
            const QByteArray full = joined(now, h.name);
            if (t.top == "/")
                return full.mid(1);
            if (full.startsWith(t.top + '/'))
                return full.mid(t.top.size() + 1);
        }
    }
    return enc(h.path);
}

// Makes the record info/<info> (O_EXCL) and writes it whole. 0 or the errno (EEXIST: taken).
int writeRecord(const TrashDir& t, const QByteArray& info, const QByteArray& text)
{
    const int fd = sysOpenAt(t.info->fd, t.info->path, info.constData(),
                             O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    const bool written = writeFull(fd, text.constData(), std::size_t(text.size()));
    const int e = errno;
    if (::close(fd) == 0 && written)
        return 0;
    const int why = written ? errno : e;
    ::unlinkat(t.info->fd, info.constData(), 0);
    return why ? why : EIO;
}

void dropRecord(const TrashDir& t, const QByteArray& info)
{
    const int saved = errno;
    ::unlinkat(t.info->fd, info.constData(), 0);
    errno = saved;
}

enum class Next { None, AnotherTrash, FoundAfresh };

// What the rename put at files/<name>: the held inode, or else it goes back.
FileOutcome arrived(const Held& h, const TrashDir& t, const QByteArray& name, const QByteArray& info)
{
    struct stat st;
    const QString where = fromNative(joined(t.files->path, name));
    if (sysStatAt(t.files->fd, t.files->path, name.constData(), &st) == 0 && sameFile(st, h.st))
        return outcome(FileResult::Done, 0, QString(), where);
    if (renameNoReplace(t.files->fd, t.files->path, name.constData(), h.dir(), h.folderPath(),
                        h.cname())
        != 0) {
        const int e = errno;
        return outcome(FileResult::Failed, e,
                       QStringLiteral("another file took its name as it was trashed, and cannot be "
                                      "put back (%1): it is at %2")
                           .arg(errorText(e), where),
                       where);
    }
    dropRecord(t, info);
    return changed(QStringLiteral("another file took its name as it was trashed; it was put back"));
}

FileOutcome moveInto(const Held& h, TrashDir& t, Next& next)
{
    next = Next::None;
    const QByteArray text = recordText(recordPath(h, t));
    int start = 1;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        start = t.lastIndex.value(h.name, 1);
    }
    for (int n = start; n < start + 10000; ++n) {
        const QByteArray name = trashName(h.name, n);
        const QByteArray info = name + kRecordSuffix;
        const int w = writeRecord(t, info, text);
        if (w == EEXIST)
            continue;
        if (w == ENOENT && stillHeld(h)) {
            next = Next::FoundAfresh; // the trash folder was removed meanwhile
            return failure(w, QStringLiteral("the trash folder is gone"));
        }
        if (w)
            return failure(w, QStringLiteral("cannot write the trash's record of where it came from"));
        if (renameNoReplace(h.dir(), h.folderPath(), h.cname(), t.files->fd, t.files->path,
                            name.constData())
            == 0) {
            if (n > 1) {
                std::lock_guard<std::mutex> lock(g_mutex);
                if (t.lastIndex.size() > 4096)
                    t.lastIndex.clear();
                t.lastIndex.insert(h.name, n);
            }
            return arrived(h, t, name, info);
        }
        const int e = errno;
        dropRecord(t, info);
        if (e == EEXIST)
            continue;
        if (e == EXDEV) {
            next = Next::AnotherTrash;
            return outcome(FileResult::Failed, ENOTSUP, QStringLiteral("no trash on this file system"));
        }
        if (e == ENOENT && stillHeld(h)) {
            next = Next::FoundAfresh;
            return failure(e, QStringLiteral("the trash folder is gone"));
        }
        return fromErrno(e, QStringLiteral("cannot move it to the trash"));
    }
    return failure(EEXIST, QStringLiteral("no free name in the trash"));
}

} // namespace

void forgetTrashFolders()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    found() = Found();
}

FileOutcome trashHeld(const Held& h)
{
    if (failed(SysOp::Trash, h.folderPath(), h.cname()))
        return failure(errno, QStringLiteral("cannot move it to the trash"));
    const QByteArray home = homeFolder();
    const QByteArray data = dataHome(home);
    dev_t homeDev = 0;
    if (data.isEmpty() || !homeTrashDevice(home, data, homeDev))
        return outcome(FileResult::Failed, ENOENT,
                       QStringLiteral("the home folder is not there, so there is no trash to use"));
    // The home trash for a file on its device (a bind mount there may refuse the rename: then
    // the trash of the file's own mount), else the trash of the file's mount.
    const bool onHome = h.st.st_dev == homeDev;
    FileOutcome last = outcome(FileResult::Failed, ENOTSUP, QStringLiteral("no trash on this file system"));
    for (int kind = onHome ? 0 : 1; kind < 2; ++kind) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            TrashRef t;
            FileOutcome o = kind == 0 ? homeTrash(home, data, t) : topTrash(h, t);
            if (!o.done())
                return o;
            Next next;
            last = moveInto(h, *t, next);
            if (next == Next::None)
                return last;
            dropTrash(t);
            if (next == Next::AnotherTrash)
                break;
            if (attempt == 1)
                return last;
        }
    }
    return last;
}

} // namespace platform::fileops_detail
