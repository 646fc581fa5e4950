#include "platform/mounttable.h"
#include "platform/nativepath.h"

#include <sys/sysmacros.h>
#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <climits>
#include <cstdlib>
#include <sys/statfs.h>

namespace platform {

namespace {

// "\ooo" octal escapes of mountinfo back to bytes.
QByteArray unescapeBytes(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            bool ok = true;
            for (qsizetype k = 1; k <= 3; ++k)
                ok = ok && field[i + k] >= '0' && field[i + k] <= '7';
            if (ok) {
                out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3)
                                | (field[i + 3] - '0')));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

// The same, then to text.
QString unescape(const QByteArray& field)
{
    return fromNative(unescapeBytes(field));
}

// Splits an overlay option's value at every sep that no backslash escapes (sep 0: no split)
// and drops the escaping backslashes; empty parts are dropped.
QStringList splitEscaped(const QByteArray& value, char sep)
{
    QStringList parts;
    QByteArray part;
    auto flush = [&] {
        if (!part.isEmpty())
            parts << fromNative(part);
        part.clear();
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            part.append(value[++i]);
        } else if (sep != 0 && c == sep) {
            flush();
        } else {
            part.append(c);
        }
    }
    flush();
    return parts;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// File systems that never sit on a local disk of their own: network, memory, kernel views,
// read-only images, optical media and overlays.
const QSet<QString>& nonDiskTypes()
{
    static const QSet<QString> types = {
        // network
        QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
        QStringLiteral("smbfs"), QStringLiteral("ncpfs"), QStringLiteral("afs"), QStringLiteral("ceph"),
        QStringLiteral("glusterfs"), QStringLiteral("9p"), QStringLiteral("davfs"), QStringLiteral("coda"),
        QStringLiteral("lustre"), QStringLiteral("gfs2"), QStringLiteral("ocfs2"),
        // memory and kernel views
        QStringLiteral("tmpfs"), QStringLiteral("ramfs"), QStringLiteral("proc"), QStringLiteral("sysfs"),
        QStringLiteral("devtmpfs"), QStringLiteral("devpts"), QStringLiteral("cgroup"), QStringLiteral("cgroup2"),
        QStringLiteral("debugfs"), QStringLiteral("tracefs"), QStringLiteral("securityfs"),
        QStringLiteral("pstore"), QStringLiteral("efivarfs"), QStringLiteral("bpf"), QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"), QStringLiteral("configfs"), QStringLiteral("fusectl"),
        QStringLiteral("autofs"), QStringLiteral("binfmt_misc"), QStringLiteral("nsfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("overlay"), QStringLiteral("aufs"),
        // images and optical media
        QStringLiteral("squashfs"), QStringLiteral("iso9660"), QStringLiteral("udf"), QStringLiteral("erofs"),
    };
    return types;
}

// Block devices that are no fixed disk: loop images, RAM disks, optical drives, compressed
// memory, network block devices and floppies.
bool nonDiskDevice(const QString& source)
{
    static const char* const prefixes[] = {"/dev/loop", "/dev/ram", "/dev/sr", "/dev/zram",
                                           "/dev/nbd", "/dev/fd", "/dev/cdrom"};
    for (const char* p : prefixes)
        if (source.startsWith(QLatin1String(p)))
            return true;
    return false;
}

bool readFlag(const QString& file, bool& value)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    value = f.read(8).trimmed() == "1";
    return true;
}

// statfs magic numbers of network and memory file systems.
bool networkOrMemoryMagic(unsigned long magic)
{
    switch (magic) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x564CUL:      // NCP
    case 0x5346414FUL:  // AFS
    case 0x00C36400UL:  // Ceph
    case 0x01021997UL:  // 9P
    case 0x73757245UL:  // Coda
    case 0x01021994UL:  // tmpfs
    case 0x858458F6UL:  // ramfs
    case 0x9FA0UL:      // proc
    case 0x62656572UL:  // sysfs
        return true;
    default:
        return false;
    }
}

} // namespace

MountTable MountTable::parse(const QByteArray& mountinfo)
{
    MountTable table;
    for (const QByteArray& line : mountinfo.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 10)
            continue;
        qsizetype dash = -1;
        for (qsizetype i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash < 0 || dash + 2 >= f.size())
            continue;
        const QList<QByteArray> dev = f[2].split(':');
        if (dev.size() != 2)
            continue;
        bool okMaj = false, okMin = false;
        MountEntry e;
        e.major = dev[0].toInt(&okMaj);
        e.minor = dev[1].toInt(&okMin);
        if (!okMaj || !okMin)
            continue;
        e.mountPoint = withoutTrailingSlash(unescape(f[4]));
        e.fsType = QString::fromUtf8(f[dash + 1]);
        e.source = unescape(f[dash + 2]);
        if (dash + 3 < f.size())
            e.superOptions = f[dash + 3];
        if (!e.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        table.m_entries.push_back(e);
    }
    return table;
}

MountTable MountTable::current()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // procfs files report no size: read until the end, but never more than 16 MiB.
    QByteArray data;
    while (data.size() < 16 * 1024 * 1024) {
        const QByteArray chunk = f.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        data += chunk;
    }
    return parse(data);
}

const MountEntry* MountTable::findMountPoint(const QString& path) const
{
    const QString want = withoutTrailingSlash(path);
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i)
        if (m_entries[i].mountPoint == want)
            return &m_entries[i];
    return nullptr;
}

OverlayLayers overlayLayers(const MountEntry& entry)
{
    OverlayLayers layers;
    if (entry.fsType != QLatin1String("overlay"))
        return layers;
    // A "," inside a value is written "\054", so the options split at every ",".
    for (const QByteArray& option : entry.superOptions.split(',')) {
        const qsizetype eq = option.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = option.left(eq);
        const QByteArray value = unescapeBytes(option.mid(eq + 1));
        if (key == "lowerdir")
            layers.lower << splitEscaped(value, ':');
        else if (key == "lowerdir+" || key == "datadir+")
            layers.lower << splitEscaped(value, 0);
        else if (key == "upperdir")
            layers.upper = splitEscaped(value, 0).value(0);
        else if (key == "workdir")
            layers.work = splitEscaped(value, 0).value(0);
    }
    return layers;
}

bool sysfsRemovable(int major, int minor)
{
    const QString dev = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    bool value = false;
    if (readFlag(dev + QStringLiteral("/removable"), value))
        return value;
    // A partition: the flag lives with its disk, the parent folder in sysfs.
    const QString real = QFileInfo(dev).canonicalFilePath();
    if (!real.isEmpty() && readFlag(QFileInfo(real).path() + QStringLiteral("/removable"), value))
        return value;
    return false;
}

bool isLocalDiskMount(const MountEntry& entry, const RemovableProbe& removable)
{
    if (nonDiskTypes().contains(entry.fsType))
        return false;
    // User-space file systems are local only when they sit on a block device (fuseblk).
    if (entry.fsType == QLatin1String("fuse") || entry.fsType.startsWith(QLatin1String("fuse.")))
        return false;
    if (entry.fsType == QLatin1String("zfs"))
        return true; // pools are named, not /dev paths; their disks are local
    if (!entry.source.startsWith(QLatin1String("/dev/")) || nonDiskDevice(entry.source))
        return false;
    if (entry.major != 0 && removable && removable(entry.major, entry.minor))
        return false;
    return true;
}

bool isLocalDiskRoot(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // The user's folder goes to the system as its own bytes (Qt's file classes would lose a
    // byte that is not UTF-8).
    char buf[PATH_MAX];
    if (!::realpath(toNative(folder).constData(), buf))
        return false;
    const QString canonical = fromNative(QByteArray(buf));
    const MountTable table = MountTable::current();
    const MountEntry* entry = table.findMountPoint(canonical);
    if (!entry || !isLocalDiskMount(*entry))
        return false;
    struct statfs fs {};
    if (::statfs(buf, &fs) != 0)
        return false;
    return !networkOrMemoryMagic((unsigned long)(fs.f_type));
}

} // namespace platform

namespace platform {

bool isPseudoFsType(const QString& fsType)
{
    static const QSet<QString> types = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("debugfs"),    QStringLiteral("tracefs"),     QStringLiteral("securityfs"),
        QStringLiteral("pstore"),     QStringLiteral("bpf"),         QStringLiteral("configfs"),
        QStringLiteral("fusectl"),    QStringLiteral("mqueue"),      QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"),     QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("nsfs"),
    };
    return types.contains(fsType);
}

std::vector<std::uint64_t> pseudoFsDevices(const MountTable& table)
{
    std::vector<std::uint64_t> devs;
    for (const MountEntry& e : table.entries())
        if (isPseudoFsType(e.fsType))
            devs.push_back(std::uint64_t(makedev(unsigned(e.major), unsigned(e.minor))));
    std::sort(devs.begin(), devs.end());
    devs.erase(std::unique(devs.begin(), devs.end()), devs.end());
    return devs;
}

} // namespace platform
