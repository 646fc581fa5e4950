/*
 * Scaffolding for file-system tests on Linux. runInChild forks a child with its own mount
 * namespace and reads the body's verdict back through a pipe, so mounts made there by mountTmpfs,
 * mountExt2 or remountReadOnly end with the child. snapshot and checkNothingLost compare file
 * contents across an operation, and the other helpers build and clear trees.
 */
#include "support/fsfixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <dirent.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

// The body's returned text is its verdict: empty passes, a "SKIP: " prefix skips, and anything
// else is a failure message; a killing signal outranks the text.
ChildResult runInChild(const std::function<QString()>& body)
{
    ChildResult res;
    int fds[2];
    if (::pipe(fds) != 0) {
        res.text = QStringLiteral("pipe failed");
        return res;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        res.text = QStringLiteral("fork failed");
        return res;
    }
    // Making / private recursively keeps the mounts the body makes from propagating back into the
    // parent's namespace.
    if (pid == 0) {
        ::close(fds[0]);
        QString out;
        if (::unshare(CLONE_NEWNS) != 0
            || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            out = QStringLiteral("SKIP: no private mount namespace (%1)")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        else
            out = body();
        // Writes may be partial, so the loop resumes at off; _exit then skips the child's exit
        // handlers and static destructors.
        const QByteArray b = out.toUtf8();
        qsizetype off = 0;
        while (off < b.size()) {
            const ssize_t w = ::write(fds[1], b.constData() + off, size_t(b.size() - off));
            if (w <= 0)
                break;
            off += w;
        }
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray got;
    char buf[4096];
    // Reads until end of file, which comes when the child closes its write end or exits.
    for (;;) {
        const ssize_t r = ::read(fds[0], buf, sizeof buf);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got.append(buf, r);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    res.text = QString::fromUtf8(got);
    if (WIFSIGNALED(status)) {
        res.kind = ChildResult::Killed;
        res.signal = WTERMSIG(status);
    } else if (res.text.isEmpty())
        res.kind = ChildResult::Ok;
    else if (res.text.startsWith(QLatin1String("SKIP: ")))
        res.kind = ChildResult::Skipped;
    else
        res.kind = ChildResult::Failed;
    return res;
}

// As non-root this returns true only when already running as kNobody. As root, the supplementary
// groups are emptied and the group is changed before the user, since no right to change it remains
// afterwards.
bool becomeNobody()
{
    if (::getuid() != 0)
        return ::getuid() == kNobody;
    ::setgroups(0, nullptr);
    return ::setresgid(kNobody, kNobody, kNobody) == 0 && ::setresuid(kNobody, kNobody, kNobody) == 0;
}

namespace {

// Runs a program with arguments and waits (fork and exec: no event loop needed).
QString run(const QString& program, const QStringList& args)
{
    // store owns the bytes that argv points into, so it must outlive execvp.
    QList<QByteArray> store;
    store << QFile::encodeName(program);
    for (const QString& a : args)
        store << QFile::encodeName(a);
    std::vector<char*> argv;
    for (QByteArray& b : store)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return QStringLiteral("fork failed");
    if (pid == 0) {
        // Output is discarded; exit code 127 reports that exec failed, for example when no such
        // program is on PATH.
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return program + QStringLiteral(" failed (status %1)").arg(status);
    return QString();
}

} // namespace

QString mountTmpfs(const QString& dir, int sizeKb)
{
    QDir().mkpath(dir);
    // mode=0777 lets a body running as nobody write there; sizeKb 64, for example, gives
    // "size=64k".
    const QByteArray opts = "size=" + QByteArray::number(sizeKb) + "k,mode=0777";
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, opts.constData()) != 0)
        return QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

QString mountExt2(const QString& dir, int sizeKb)
{
    QDir().mkpath(dir);
    // The image lies outside the tree under test and is unlinked once mounted (the loop device
    // keeps it until the mount namespace ends).
    const QString image = QDir::tempPath() + QStringLiteral("/varnelo-ext2-%1.img").arg(::getpid());
    {
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(sizeKb) * 1024))
            return QStringLiteral("cannot make an image file");
    }
    // -F is needed because the target is a plain file, not a device.
    QString e = run(QStringLiteral("mkfs.ext2"), {QStringLiteral("-q"), QStringLiteral("-F"), image});
    if (!e.isEmpty())
        return e;
    e = run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image, dir});
    ::unlink(QFile::encodeName(image).constData());
    // The mounted root is opened to every user only after a successful mount.
    if (!e.isEmpty())
        return e;
    ::chmod(QFile::encodeName(dir).constData(), 0777);
    return QString();
}

QString remountReadOnly(const QString& dir)
{
    // Linux ignores MS_RDONLY on the first bind call, hence the second remount.
    const QByteArray d = QFile::encodeName(dir);
    // A bind mount of the folder onto itself, then made read-only: works for any folder.
    if (::mount(d.constData(), d.constData(), nullptr, MS_BIND, nullptr) != 0
        || ::mount(nullptr, d.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        return QStringLiteral("cannot remount read-only: ") + QString::fromLocal8Bit(std::strerror(errno));
    return QString();
}

// Maps each regular file under the roots, hidden ones included, to its bytes; symlinks are left
// out, and an unreadable file gets a marker in place of its content.
Snapshot snapshot(const QStringList& roots)
{
    Snapshot s;
    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            QFileInfo fi(p);
            if (fi.isSymLink() || !fi.isFile())
                continue;
            QFile f(p);
            if (f.open(QIODevice::ReadOnly))
                s.insert(p, f.readAll());
            else
                s.insert(p, QByteArray("<unreadable>"));
        }
    }
    return s;
}

// A file passes when its content still exists at any path, so a move keeps it, and a file still at
// its old path must be unchanged. Example: before {a:"x"}, after {b:"x"} is fine; after {a:"y"}
// gives both "lost" and "changed". Paths in allowedLost skip both checks.
QString checkNothingLost(const Snapshot& before, const Snapshot& after, const QStringList& allowedLost)
{
    QStringList faults;
    QMultiHash<QByteArray, QString> contents;
    for (auto it = after.begin(); it != after.end(); ++it)
        contents.insert(it.value(), it.key());
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (allowedLost.contains(it.key()))
            continue;
        if (!contents.contains(it.value()))
            faults << QStringLiteral("content of %1 is lost").arg(it.key());
        const auto now = after.constFind(it.key());
        if (now != after.end() && now.value() != it.value())
            faults << QStringLiteral("%1 changed").arg(it.key());
    }
    return faults.join(QLatin1Char('\n'));
}

bool setMTime(const QString& path, qint64 secs)
{
    // Sets both the access and the modification time; for a symlink these are the link's own
    // times, not its target's.
    struct timespec t[2];
    t[0].tv_sec = secs;
    t[0].tv_nsec = 0;
    t[1] = t[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW) == 0;
}

// A chain of depth nested folders "d" under root, made with openat so that no path is ever
// longer than a name; files (name at level) are written on the way down.
bool makeFolderChain(const QString& root, int depth, const std::map<int, const char*>& files)
{
    // Example: depth 2 with files {0:"a", 2:"b"} gives root/a and root/d/d/b, each holding "same";
    // any failed open, mkdir or write ends in false.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0; ++level) {
        if (const auto it = files.find(level); it != files.end()) {
            const int f = ::openat(fd, it->second, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const bool written = f >= 0 && ::write(f, "same", 4) == 4;
            if (f >= 0)
                ::close(f);
            if (!written)
                break;
        }
        if (level == depth) {
            ::close(fd);
            return true;
        }
        const int next = ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd >= 0)
        ::close(fd);
    return false;
}

// Removes such a chain (and its files) from the bottom up, again with openat only.
void removeFolderChain(const QString& root)
{
    // Counts the levels on the way down, so the climb back takes as many steps.
    int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int depth = 0;
    for (int next; fd >= 0 && (next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0; ++depth) {
        ::close(fd);
        fd = next;
    }
    while (fd >= 0) {
        // fdopendir takes ownership of the descriptor it is given and closedir closes it, hence
        // the dup that keeps fd open for unlinkat and openat.
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (dirent* e = ::readdir(dir))
                if (e->d_type == DT_REG)
                    ::unlinkat(fd, e->d_name, 0);
            ::closedir(dir);
        }
        // At depth 0, fd is the root: its files are removed, but the root itself stays.
        if (depth-- == 0)
            break;
        // Climbs up one level and removes the now-empty "d" below it.
        const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = up;
        if (fd >= 0)
            ::unlinkat(fd, "d", AT_REMOVEDIR);
    }
    if (fd >= 0)
        ::close(fd);
}


namespace {
// Empties dirFd depth first. O_NOFOLLOW makes openat fail on a symlink, so a link to a folder is
// unlinked as a name and never followed.
void removeContentsAt(int dirFd)
{
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (!dir)
        return;
    while (dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const int sub = ::openat(dirFd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            removeContentsAt(sub);
            ::close(sub);
            ::unlinkat(dirFd, n, AT_REMOVEDIR);
        } else {
            ::unlinkat(dirFd, n, 0);
        }
    }
    ::closedir(dir);
}
} // namespace

// The root itself stays; a root that cannot be opened is left as it is.
void removeContents(const QString& root)
{
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    removeContentsAt(fd);
    ::close(fd);
}

} // namespace testing_support
