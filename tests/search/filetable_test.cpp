// The file table's records: paths made on demand from the shared folders and name bytes.

#include <gtest/gtest.h>

#include "search/filetable.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <vector>

TEST(FileTable, PathsComeBackAsAdded)
{
    const QString paths[] = {
        QStringLiteral("/data/a.txt"),
        QStringLiteral("/data/sub dir/b"),
        QStringLiteral("/data/a.txt"),                 // the same path twice: two records
        QStringLiteral("/données/été \u00e9\u0301.jpg"), // not ASCII, decomposed accent kept
        QStringLiteral("/data/\u65e5\u672c\u8a9e.txt"),
        QStringLiteral("/top"),
        QStringLiteral("/data/.hidden"),
        QStringLiteral("/data/sub dir/") + QString(200, QLatin1Char('n')),
    };
    FileTable t;
    for (std::size_t k = 0; k < std::size(paths); ++k)
        t.Add(paths[k], std::int64_t(k), k % 2 == 1);
    ASSERT_EQ(t.size(), std::size(paths));
    for (std::size_t k = 0; k < t.size(); ++k) {
        const QString& p = paths[k];
        const FileRec& r = t[k];
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(t.Path(r), p);
        EXPECT_EQ(t.NativePath(r), QFile::encodeName(p));
        EXPECT_EQ(t.Name(r), p.mid(p.lastIndexOf(QLatin1Char('/')) + 1));
        EXPECT_EQ(t.Folder(r), p.left(p.lastIndexOf(QLatin1Char('/')) + 1));
        EXPECT_EQ(r.Size, std::int64_t(k));
        EXPECT_EQ(r.SrchTarget, k % 2 == 1);
        EXPECT_EQ(r.DupNo, dnNone);
    }
    // Each folder is held once, however its files come.
    EXPECT_EQ(t.FolderCount(), 4u); // "/data/", "/data/sub dir/", "/données/", "/"

    // Records move freely (as a sort moves them) and keep their paths; a copy of the table
    // holds the same paths.
    std::swap(t[0], t[3]);
    const FileTable copy = t;
    EXPECT_EQ(copy.Path(0), paths[3]);
    EXPECT_EQ(copy.Path(3), paths[0]);
    t.clear();
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(copy.Path(std::size_t(7)), paths[7]);
}

TEST(FileTable, NamesAreBytesAsTheFileSystemGaveThem)
{
    // A name that is no text in the file-name encoding still opens by its bytes.
    FileTable t;
    const std::uint32_t folder = t.AddFolder(QStringLiteral("/x/"));
    const char raw[] = {'a', char(0xFF), 'b'};
    const FileRec& r = t.Add(folder, raw, sizeof raw, 3, true);
    EXPECT_EQ(t.NativePath(r), QByteArray("/x/a\xFF" "b"));
    EXPECT_EQ(t.NameBytes(r), QByteArrayView(raw, sizeof raw));
    EXPECT_THROW(t.Add(folder, raw, std::size_t(UINT16_MAX) + 1, 0, false), std::bad_alloc);
    EXPECT_EQ(t.size(), 1u);
}

TEST(FileTable, NamesOfEveryLengthAndIdentitiesOfEveryValueComeBack)
{
    // Names of up to 65,535 bytes (a long name's length takes more room in the buffer) and any
    // inode number (the highest are held beside the records), in folders that come and go
    // again, through a sort that moves every record; a date noted after all were added spoils
    // no name.
    // Each has the date its read noted, which the table keeps from 1970 to 2106 only.
    struct Case {
        std::size_t nameLen;
        std::uint64_t ino;
        std::uint64_t dev;
        int folder;
        std::int64_t read;
    };
    constexpr std::int64_t kNotKept = INT64_MIN;
    const Case cases[] = {
        {0, 0, 1, 0, 0},                      // an empty name, inode 0
        {1, 1, 1, 0, -1},
        {254, 12345, 1, 1, 4294967294},       // the longest name of one length byte
        {255, (1ull << 62) - 2, 1, 1, 4294967295}, // the longest name on Linux; the highest inode kept
        {256, (1ull << 62) - 1, 2, 0, 1700000000}, // folder 0 again; the first inode held aside
        {1000, 1ull << 62, 1, 2, kNotKept},
        {UINT16_MAX, UINT64_MAX, 1, 1, 1},
        {7, (1ull << 63) + 5, 3, 2, std::int64_t(1) << 40},
    };
    FileTable t;
    const QString folders[] = {QStringLiteral("/a/"), QStringLiteral("/b/c/"), QStringLiteral("/d/")};
    std::vector<std::uint32_t> index;
    for (const QString& f : folders)
        index.push_back(t.AddFolder(f));
    std::vector<QByteArray> names;
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        QByteArray name(qsizetype(c.nameLen), char('a' + k));
        if (c.nameLen > 2)
            name[1] = char(0xC0 + k); // not text: the bytes themselves come back
        names.push_back(name);
        const FileId id{c.dev, c.ino};
        t.Add(index[std::size_t(c.folder)], name.constData(), std::size_t(name.size()),
              std::int64_t(k) * 1000, k % 3 == 0, &id);
    }
    // The index of folders by text, dropped after the walk, comes back when a folder is added.
    t.DropFolderIndex();
    EXPECT_EQ(t.AddFolder(folders[1]), index[1]);
    EXPECT_EQ(t.AddFolder(QStringLiteral("/e/")), 3u);
    EXPECT_EQ(t.AddFolder(folders[0]), index[0]);
    const FileRec unidentified = t.Add(index[0], "x", 1, 5, false);
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        std::int64_t secs = 0;
        EXPECT_FALSE(t.ReadModified(t[k], secs));
        if (cases[k].read != kNotKept)
            t.NoteReadModified(t[k], cases[k].read);
    }
    std::reverse(t.begin(), t.end());
    for (std::size_t j = 1; j < t.size(); ++j) {
        const std::size_t k = std::size(cases) - j;
        const Case& c = cases[k];
        const FileRec& r = t[j];
        SCOPED_TRACE(k);
        EXPECT_EQ(t.NameBytes(r), QByteArrayView(names[k]));
        EXPECT_EQ(t.NativePath(r), folders[c.folder].toUtf8() + names[k]);
        EXPECT_EQ(t.Folder(r), folders[c.folder]);
        EXPECT_EQ(r.Size, std::int64_t(k) * 1000);
        EXPECT_EQ(bool(r.SrchTarget), k % 3 == 0);
        FileId id;
        ASSERT_TRUE(t.Identity(r, id));
        EXPECT_EQ(id, (FileId{c.dev, c.ino}));
        std::int64_t secs = -7;
        const bool kept = c.read >= 0 && c.read < 4294967295;
        EXPECT_EQ(t.ReadModified(r, secs), kept);
        EXPECT_EQ(secs, kept ? c.read : -7);
    }
    FileId id;
    EXPECT_FALSE(t.Identity(t[0], id));
    EXPECT_FALSE(t.Identity(unidentified, id));
    EXPECT_EQ(t.Path(t[0]), QStringLiteral("/a/x"));
    // A name too long for the buffer, or a folder the table does not know, adds nothing.
    const std::size_t before = t.size();
    const QByteArray tooLong(qsizetype(UINT16_MAX) + 1, 'z');
    EXPECT_THROW(t.Add(index[0], tooLong.constData(), std::size_t(tooLong.size()), 0, false),
                 std::bad_alloc);
    EXPECT_THROW(t.Add(7, "y", 1, 0, false), std::bad_alloc);
    EXPECT_EQ(t.size(), before);
}

TEST(FileTable, EveryRecordFindsItsFolderWhateverTheRunsLookLike)
{
    // Runs of one folder's files of every shape: many one-file runs of one-byte names within a
    // few hundred bytes, runs of names long enough to span many KiB and to start new chunks of
    // the name buffer, and folders that come back after others. Every record, moved around as
    // a sort moves it, finds the folder it was added in.
    FileTable t;
    std::vector<std::uint32_t> folders;
    for (int k = 0; k < 300; ++k)
        folders.push_back(t.AddFolder(QStringLiteral("/f%1/").arg(k)));
    std::vector<std::uint32_t> expected; // by size, which holds the record's number
    auto add = [&](std::uint32_t folder, std::size_t nameLen) {
        const QByteArray name(qsizetype(nameLen), 'n');
        t.Add(folder, name.constData(), std::size_t(name.size()), std::int64_t(expected.size()), false);
        expected.push_back(folder);
    };
    for (int round = 0; round < 3; ++round) {
        for (std::uint32_t f = 0; f < 200; ++f) // one-file runs, a few bytes each
            add(folders[f], 1 + f % 3);
        for (std::uint32_t f = 200; f < 230; ++f) // long runs, some of names of 60,000 bytes
            for (int n = 0; n < 40; ++n)
                add(folders[f], (f % 2 == 0) ? 60000 : 9 + std::size_t(n));
        for (std::uint32_t f = 0; f < 300; f += 7) // back again, between others
            for (int n = 0; n < 1 + int(f % 4); ++n)
                add(folders[f], 2000 * std::size_t(n % 2) + 1);
    }
    std::reverse(t.begin(), t.end());
    std::rotate(t.begin(), t.begin() + t.size() / 3, t.end());
    const FileTable copy = t;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const FileRec& r = t[i];
        ASSERT_EQ(t.FolderOf(r), expected[std::size_t(r.Size)]) << "record " << r.Size;
        ASSERT_EQ(copy.FolderOf(r), expected[std::size_t(r.Size)]);
        ASSERT_EQ(t.Folder(r), QStringLiteral("/f%1/").arg(expected[std::size_t(r.Size)]));
    }
    // A cleared table starts again from offset 0.
    t.clear();
    const std::uint32_t again = t.AddFolder(QStringLiteral("/again/"));
    const FileRec& r = t.Add(again, "a", 1, 0, false);
    EXPECT_EQ(t.FolderOf(r), again);
}
