// The file table's records: paths made on demand from the shared folders and name bytes.

#include <gtest/gtest.h>

#include "search/filetable.h"

#include <QFile>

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
