#include <gtest/gtest.h>

#include "app/filereadall.h"
#include "support/tempdir.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace {

using testing_support::TempTree;

TEST(FileReadAllTest, FilesSmallAndReadInPartsComeBackByteForByte)
{
    TempTree tree;
    // Sizes below, at and above the size read in parts side by side, and ones that do not
    // divide into the parts evenly.
    for (const qint64 size : {qint64(0), qint64(1), qint64(4096), (qint64(16) << 20) - 1,
                              (qint64(16) << 20), (qint64(67) << 20) + 12345}) {
        const QString path = tree.writePattern(QStringLiteral("f%1").arg(size), size, quint32(size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray expected = f.readAll();
        QByteArray got = "stale";
        int err = -1;
        ASSERT_TRUE(FileReadAll(path, got, err)) << size;
        EXPECT_EQ(err, 0);
        ASSERT_EQ(got.size(), expected.size()) << size;
        EXPECT_TRUE(got == expected) << size;
    }
}

TEST(FileReadAllTest, WhatIsNoRegularFileIsRefusedAtOnce)
{
    TempTree tree;
    const QString fifo = tree.abs(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        int err;
    };
    const Case cases[] = {{fifo, EINVAL},
                          {tree.mkdir(QStringLiteral("dir")), EISDIR},
                          {tree.abs(QStringLiteral("missing")), ENOENT}};
    for (const Case& c : cases) {
        QByteArray got = "stale";
        int err = 0;
        EXPECT_FALSE(FileReadAll(c.path, got, err)) << c.path.toStdString();
        EXPECT_EQ(err, c.err) << c.path.toStdString();
        EXPECT_TRUE(got.isEmpty());
    }
}

} // namespace
