#include <gtest/gtest.h>

#include "app/filereadall.h"
#include "support/tempdir.h"

#include <QFile>

#include <cerrno>
#include <vector>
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

// The facts of a text looked at in one piece, to hold the found ones against.
TextFacts wholeFacts(const QByteArray& text)
{
    return TextFacts{QByteArrayView(text).isValidUtf8(), qint64(text.count('\n'))};
}

TEST(FileReadAllTest, TheFactsOfTheTextAreThoseOfTheWholeWhereverItsPartsEnd)
{
    TempTree tree;
    // Lines of one- to four-byte characters, so that the parts read side by side end inside
    // multi-byte sequences; one text with a single line feed, one with none.
    const QByteArray line = QByteArray("ab\xc3\xa9\xe2\x82\xac|\xf0\x9f\x98\x80 x\r\n");
    const QByteArray lines = line.repeated(int((qint64(24) << 20) / line.size())); // three parts
    QByteArray oneLine = QByteArray("\xe2\x82\xac").repeated(int((qint64(20) << 20) / 3));
    struct Case {
        const char* what;
        QByteArray text;
    };
    std::vector<Case> cases = {{"lines", lines},
                               {"one line feed", oneLine + "\n" + oneLine},
                               {"no line feed", oneLine}};
    // Bytes that are no UTF-8 at places the parts may begin or end at, or in their middle.
    for (const qsizetype at : {qsizetype(0), lines.size() / 3, lines.size() / 3 - 1,
                               lines.size() / 2 + 3, lines.size() - 1}) {
        QByteArray bad = lines;
        bad[at] = '\xff';
        cases.push_back({"a stray byte", bad});
    }
    QByteArray cut = oneLine;
    cut.chop(1); // ends inside its last character
    cases.push_back({"cut at the end", cut});
    for (const Case& c : cases) {
        const QString path = tree.write(QStringLiteral("t"), c.text);
        QByteArray got;
        int err = -1;
        TextFacts facts{!wholeFacts(c.text).utf8, -7};
        ASSERT_TRUE(FileReadAll(path, got, err, &facts)) << c.what;
        ASSERT_TRUE(got == c.text) << c.what;
        const TextFacts expected = wholeFacts(c.text);
        EXPECT_EQ(facts.utf8, expected.utf8) << c.what;
        EXPECT_EQ(facts.lineFeeds, expected.lineFeeds) << c.what;
        const TextFacts scanned = ScanText(c.text);
        EXPECT_EQ(scanned.utf8, expected.utf8) << c.what;
        EXPECT_EQ(scanned.lineFeeds, expected.lineFeeds) << c.what;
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
