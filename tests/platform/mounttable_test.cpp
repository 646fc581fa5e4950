/*
 * Checks that MountTable::parse reads Linux mountinfo text into entries and that findMountPoint
 * finds an entry only by its mount root. It also checks that isLocalDiskMount sorts each root into
 * local disk or not, using a device predicate the caller supplies. overlayLayers is tested on
 * one-line tables, and the live table from MountTable::current must hold "/".
 */
#include <gtest/gtest.h>

#include "platform/mounttable.h"
#include "support/tempdir.h"

using namespace platform;

namespace {
// Sixteen well-formed lines, plus two that parse must drop: one without the fields and one whose
// device number is not numeric. An escaped \040 in a mount point is read back as a space.
const QByteArray kMountinfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "24 22 0:5 / /dev rw - devtmpfs udev rw\n"
    "30 22 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
    "31 22 0:40 / /home rw - btrfs /dev/nvme0n1p3 rw\n"
    "32 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
    "33 22 0:51 / /tmp rw - tmpfs tmpfs rw\n"
    "34 22 7:3 / /snap/core/1 ro - squashfs /dev/loop3 ro\n"
    "35 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
    "36 22 0:60 / /mnt/sshfs rw - fuse.sshfs host:/ rw\n"
    "37 22 8:33 / /mnt/ntfs rw - fuseblk /dev/sdc1 rw\n"
    "38 22 0:70 / /tank rw - zfs tank rw\n"
    "39 22 0:71 / /mnt/c rw - cifs //server/c rw\n"
    "40 22 253:0 / /data rw master:3 - xfs /dev/mapper/vg-data rw\n"
    "41 22 43:0 / /mnt/nbd rw - ext4 /dev/nbd0 rw\n"
    "42 33 0:80 / /tmp rw - ext4 /dev/sda5 rw\n" // mounted over the tmpfs: the last one counts
    "garbage line\n"
    "43 22 x:y / /bad rw - ext4 /dev/sda9 rw\n";

// Predicate handed to isLocalDiskMount. It flags only device 8:17, the vfat stick mounted at
// /media/usb\040stick, so that mount counts as removable rather than as a local disk.
bool removableSdb(int major, int minor) { return major == 8 && minor == 17; }
} // namespace

TEST(MountTable, ParsesAndClassifiesMountRoots)
{
    const MountTable table = MountTable::parse(kMountinfo);
    // 18 lines go in and 16 entries come out: the garbage line and the x:y line are skipped
    // without failing the parse.
    EXPECT_EQ(table.entries().size(), 16);
    // A folder with a trailing slash still finds its mount, as "/dev/" and "/home/" do. The
    // decoded name with a real space finds the escaped mount point.
    const struct { const char* folder; bool known; bool disk; } cases[] = {
        {"/", true, true},
        {"/proc", true, false},
        {"/dev/", true, false},
        {"/media/usb stick", true, false}, // removable
        {"/home/", true, true},            // btrfs: device number 0, but a /dev source
        {"/mnt/share", true, false},
        {"/snap/core/1", true, false},
        {"/media/cd", true, false},
        {"/mnt/sshfs", true, false},
        {"/mnt/ntfs", true, true},
        {"/tank", true, true},
        {"/mnt/c", true, false},
        {"/data", true, true},
        {"/mnt/nbd", true, false},
        {"/tmp", true, true},
        {"/home/user", false, false},      // inside a mount, not its root
        {"/bad", false, false},
    };
    for (const auto& c : cases) {
        const MountEntry* e = table.findMountPoint(QString::fromUtf8(c.folder));
        ASSERT_EQ(e != nullptr, c.known) << c.folder;
        if (e) {
            EXPECT_EQ(isLocalDiskMount(*e, removableSdb), c.disk) << c.folder;
        }
    }
}

TEST(MountTable, LiveTable)
{
    testing_support::TempTree t;
    // Each of these is false: an empty path, a temporary folder, a pseudo filesystem and a path
    // that does not exist.
    EXPECT_FALSE(isLocalDiskRoot(QString()));
    EXPECT_FALSE(isLocalDiskRoot(t.path()));      // a folder, no mount root
    EXPECT_FALSE(isLocalDiskRoot(QStringLiteral("/proc")));
    EXPECT_FALSE(isLocalDiskRoot(t.abs(QStringLiteral("missing"))));
    // current() reads the running system's table, so only the root mount can be relied on here.
    const MountTable live = MountTable::current();
    EXPECT_NE(live.findMountPoint(QStringLiteral("/")), nullptr);
}

TEST(MountTable, OverlayLayersFromTheirOptions)
{
    // Escapes are decoded per layer. An escaped backslash before a colon keeps that colon in the
    // name, so "/a\134:b" gives the single layer "/a:b". Layers after "::" and those from
    // "lowerdir+=" or "datadir+=" join lower in order. A non-UTF-8 byte 0xE9 is expected back as
    // 0xDCE9. Options on a non-overlay mount give no layers.
    const struct {
        const char* label;
        QByteArray line; // one mountinfo line
        QStringList lower;
        QString upper, work;
    } cases[] = {
        {"plain", "50 22 0:40 / /m rw - overlay overlay rw,lowerdir=/l1:/l2,upperdir=/u,workdir=/w,uuid=on",
         {"/l1", "/l2"}, "/u", "/w"},
        {"escaped characters",
         "50 22 0:40 / /m\\040x rw - overlay overlay rw,lowerdir=/a\\134:b:/c\\040d,"
         "upperdir=/u\\134\\054v,workdir=/w\\011t",
         {"/a:b", "/c d"}, "/u,v", "/w\tt"},
        {"data-only layers after \"::\"", "50 22 0:40 / /m rw - overlay overlay rw,lowerdir=/l::/d1::/d2",
         {"/l", "/d1", "/d2"}, "", ""},
        {"one option per layer",
         "50 22 0:40 / /m rw - overlay overlay rw,lowerdir+=/l1,lowerdir+=/l2,datadir+=/d,upperdir=/u,workdir=/w",
         {"/l1", "/l2", "/d"}, "/u", "/w"},
        {"read-only, no upper", "50 22 0:40 / /m ro - overlay overlay ro,lowerdir=/l1:/l2", {"/l1", "/l2"}, "", ""},
        {"a byte that is not UTF-8", "50 22 0:40 / /m rw - overlay overlay rw,lowerdir=/caf\xe9,upperdir=u,workdir=w",
         {QStringLiteral("/caf") + QChar(0xDCE9)}, "u", "w"},
        {"no overlay", "50 22 8:1 / /m rw - ext4 /dev/sda1 rw,lowerdir=/x,upperdir=/y", {}, "", ""},
    };
    for (const auto& c : cases) {
        // Each case is parsed alone, with its newline, and must yield exactly one entry before its
        // layers are read.
        const MountTable table = MountTable::parse(c.line + '\n');
        ASSERT_EQ(table.entries().size(), 1) << c.label;
        const OverlayLayers layers = overlayLayers(table.entries()[0]);
        EXPECT_EQ(layers.lower, c.lower) << c.label;
        EXPECT_EQ(layers.upper, c.upper) << c.label;
        EXPECT_EQ(layers.work, c.work) << c.label;
    }
    EXPECT_EQ(MountTable::parse("50 22 0:40 / /m\\040x rw - overlay overlay rw\n").entries()[0].mountPoint,
              QStringLiteral("/m x"));
}
