#pragma once
// The fixture of the folder-swap tests: a searched folder tree/sub and, outside the tree, a
// folder outside/ holding files of the same names, sizes and modification times but other
// bytes, and a link tree/lnk to it. Exchanging tree/sub and tree/lnk (renameat2 with
// RENAME_EXCHANGE, which anyone who can write in tree/ can do) turns the searched folder into a
// link out of the tree at any moment. Names are bytes; some are not UTF-8.

#include "platform/fileops.h"
#include "platform/nativepath.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace swap_fixture {

constexpr std::int64_t kTime = 1500000000;

inline bool writeBytes(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), std::size_t(content.size())) == content.size();
    ::close(fd);
    struct timespec t[2] = {{kTime, 0}, {kTime, 0}};
    return ok && ::utimensat(AT_FDCWD, path.constData(), t, AT_SYMLINK_NOFOLLOW) == 0;
}

inline QByteArray readBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<unreadable>");
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fd);
    return out;
}

inline bool exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// Every regular file directly in folder: name -> content (no link followed).
inline QMap<QByteArray, QByteArray> contents(const QByteArray& folder)
{
    QMap<QByteArray, QByteArray> m;
    DIR* d = ::opendir(folder.constData());
    if (!d)
        return m;
    while (dirent* e = ::readdir(d)) {
        const QByteArray n(e->d_name);
        if (n == "." || n == "..")
            continue;
        m.insert(n, readBytes(folder + '/' + n));
    }
    ::closedir(d);
    return m;
}

inline int exchange(const QByteArray& a, const QByteArray& b)
{
    return int(::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), 2u));
}

struct Fixture {
    QByteArray root;
    std::vector<QByteArray> names;

    QByteArray tree() const { return root + "/tree"; }
    QByteArray sub() const { return root + "/tree/sub"; }
    QByteArray lnk() const { return root + "/tree/lnk"; }
    QByteArray outside() const { return root + "/outside"; }
    QByteArray inside(std::size_t i) const { return sub() + '/' + names[i]; }
    QString insidePath(std::size_t i) const { return platform::fromNative(inside(i)); }

    // The bytes of file i inside and outside: same size, other content.
    static QByteArray insideBytes(std::size_t i)
    {
        return QByteArray(int(16 + i % 50), char('a' + i % 26));
    }
    static QByteArray outsideBytes(std::size_t i)
    {
        return QByteArray(int(16 + i % 50), char('A' + i % 26));
    }

    // Makes the folders and count files in each; every seventh name is not UTF-8.
    bool build(std::size_t count)
    {
        names.clear();
        for (const QByteArray& d : {tree(), sub(), outside()})
            if (::mkdir(d.constData(), 0755) != 0 && errno != EEXIST)
                return false;
        if (::symlink(outside().constData(), lnk().constData()) != 0 && errno != EEXIST)
            return false;
        for (std::size_t i = 0; i < count; ++i) {
            QByteArray n = "f" + QByteArray::number(qulonglong(i)) + ".dat";
            if (i % 7 == 3)
                n = "\xe9t\xe9-" + n; // Latin-1 bytes
            names.push_back(n);
            if (!writeBytes(inside(i), insideBytes(i)) || !writeBytes(outside() + '/' + n, outsideBytes(i)))
                return false;
        }
        return true;
    }

    // Puts the folder back in its place (tree/sub the folder, tree/lnk the link).
    void restore() const
    {
        struct stat st;
        if (::lstat(sub().constData(), &st) == 0 && S_ISLNK(st.st_mode))
            exchange(sub(), lnk());
    }

    // The stamp of file i as a search lists it (file and folder identity) or as a session file
    // without identities holds it (size and time only).
    platform::FileStamp stamp(std::size_t i, bool identities) const
    {
        platform::FileStamp s;
        if (identities) {
            platform::stampOf(insidePath(i), s);
            return s;
        }
        s.size = insideBytes(i).size();
        s.mtime = kTime;
        return s;
    }

    // "" when every file outside is as it was and nothing else is there.
    QString outsideFaults() const
    {
        const auto now = contents(outside());
        QStringList faults;
        if (now.size() != int(names.size()))
            faults << QStringLiteral("%1 files outside, %2 expected").arg(now.size()).arg(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            if (now.value(names[i]) != outsideBytes(i))
                faults << QStringLiteral("outside file %1 touched").arg(platform::visibleText(platform::fromNative(names[i])));
        return faults.mid(0, 10).join(QLatin1Char('\n'));
    }
};

} // namespace swap_fixture
