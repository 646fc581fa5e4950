// Names that are not UTF-8 (Latin-1 names of old backups, stray bytes) through the whole
// search: they are candidates like any other name, grouped with their copies, matched by
// patterns and exclusion rows, and every listed path gives back exactly the bytes on disk.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "platform/nativepath.h"
#include "search/colfiles.h"
#include "search/exclusionset.h"
#include "search/folderwalk.h"
#include "search/protectedfolders.h"
#include "search/srchrun.h"
#include "searchfakes.h"
#include "support/fsfixture.h"
#include "support/searchfixture.h"
#include "support/tempdir.h"
#include "support/testoptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

using testing_support::exclusionRow;
using testing_support::includeRow;
using testing_support::RecordingSink;
using testing_support::Row;
using testing_support::TempTree;
using testing_support::testOptions;

namespace {

const QByteArray kLatin1 = "caf\xe9.txt";         // "café.txt" in Latin-1
const QByteArray kStray = "x\xff.bin";            // a byte no encoding gives
const QByteArray kUtf8 = "caf\xc3\xa9.txt";       // "café.txt" in UTF-8
const QByteArray kLatin1Folder = "d\xe9j\xe0";    // "déjà" in Latin-1

class NonUtf8NamesTest : public testing_support::SearchBoxesTest {
protected:
    // Qt's file classes cannot name these entries: the tree is emptied with openat alone.
    void TearDown() override
    {
        testing_support::removeContents(tree.path());
        SearchBoxesTest::TearDown();
    }

    // The bytes of the path of rel (bytes) in the tree.
    QByteArray bytesOf(const QByteArray& rel) const
    {
        return platform::toNative(tree.path()) + '/' + rel;
    }
    // The text the program makes of the same path.
    QString textOf(const QByteArray& rel) const { return platform::fromNative(bytesOf(rel)); }

    // Writes content under rel (bytes; its folders made as needed).
    void write(const QByteArray& rel, const QByteArray& content)
    {
        const QByteArray path = bytesOf(rel);
        for (qsizetype cut = path.indexOf('/', platform::toNative(tree.path()).size() + 1);
             cut > 0; cut = path.indexOf('/', cut + 1))
            ::mkdir(path.left(cut).constData(), 0755);
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path.toStdString();
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }

    // Runs the whole search over rows with the search types given.
    SearchOutcome exec(const PathRows& rows, std::initializer_list<SrchType> types)
    {
        sink = RecordingSink();
        SearchRequest request;
        request.rows = ParseScopeRows(rows, "Yes");
        for (SrchType t : types)
            request.types.add(t);
        request.options = SearchOptionsOf(testOptions(), true, false);
        request.protectedFolders = &protectedFolders;
        return ExecSrch(request, observer, sink);
    }

    // The rows of one list, as the bytes of their paths.
    std::set<QByteArray> listed(int list) const
    {
        std::set<QByteArray> out;
        for (const Row& r : sink.rows)
            if (r.list == list)
                out.insert(platform::toNative(r.path));
        return out;
    }

    TempTree tree;
    ProtectedFolders protectedFolders{QStringList{}};
    testing_support::TestObserver observer;
    RecordingSink sink;
};

} // namespace

TEST_F(NonUtf8NamesTest, CopiesUnderAnyNameAreOneGroupAndEachPathIsItsBytes)
{
    const QByteArray content(3000, 'c');
    const struct {
        const char* label;
        std::vector<QByteArray> names;
    } cases[] = {
        {"Latin-1 name beside its UTF-8 spelling", {kLatin1, kUtf8}},
        {"stray byte beside a plain name", {kStray, "plain.bin"}},
        {"two names that are not UTF-8", {kLatin1, kStray}},
        {"all, one in a folder that is not UTF-8",
         {kLatin1, kStray, kUtf8, kLatin1Folder + '/' + kLatin1}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray dir = "case" + QByteArray::number(k++);
        std::set<QByteArray> expected;
        for (const QByteArray& name : c.names) {
            write(dir + '/' + name, content);
            expected.insert(bytesOf(dir + '/' + name));
        }
        const SearchOutcome out = exec({includeRow(textOf(dir) + "/*.*")}, {stDuplicates});
        EXPECT_EQ(out.filesSearched, std::int64_t(c.names.size()));
        EXPECT_EQ(listed(rfDuplicates), expected);
        EXPECT_TRUE(listed(rfReadErrors).empty());
        std::set<std::int32_t> groups;
        for (const Row& r : sink.rows)
            groups.insert(r.dupNo);
        EXPECT_EQ(groups.size(), 1u);
        // Each listed path names the very file on disk.
        for (const QByteArray& path : listed(rfDuplicates)) {
            struct stat st {};
            EXPECT_EQ(::lstat(path.constData(), &st), 0) << path.toStdString();
            EXPECT_EQ(std::int64_t(st.st_size), content.size());
        }
    }
}

TEST_F(NonUtf8NamesTest, SameNameSearchGroupsEqualNamesThatAreNotUtf8)
{
    // Equal names without regard to case (the byte that is not UTF-8 stays itself); the UTF-8
    // spelling and another Latin-1 letter are other names.
    write("a/" + kLatin1, "first");
    write("b/CAF\xe9.TXT", "second content");
    write("c/" + kUtf8, "third content here");
    write("d/caf\xe8.txt", "fourth, other letter");
    write(kLatin1Folder + "/x\xff.bin", "fifth");
    write("e/X\xff.BIN", "sixth content");
    exec({includeRow(tree.path() + "/*.*")}, {stSameFileName});
    // The list holds each group's names one after the other.
    ASSERT_EQ(sink.rows.size(), 4u);
    std::set<std::set<QByteArray>> got;
    for (std::size_t k = 0; k < 4; k += 2) {
        EXPECT_EQ(sink.rows[k].list, rfSameName);
        got.insert({platform::toNative(sink.rows[k].path), platform::toNative(sink.rows[k + 1].path)});
    }
    const std::set<std::set<QByteArray>> expected{
        {bytesOf("a/" + kLatin1), bytesOf("b/CAF\xe9.TXT")},
        {bytesOf(kLatin1Folder + "/x\xff.bin"), bytesOf("e/X\xff.BIN")},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(NonUtf8NamesTest, PatternsAndExclusionRowsMatchNamesThatAreNotUtf8)
{
    write(kLatin1, "1");
    write(kStray, "22");
    write(kLatin1Folder + '/' + kLatin1, "333");
    write(kLatin1Folder + "/keep.txt", "4444");
    write("plain.txt", "55555");
    const QString root = tree.path() + "/";
    const QString folder = platform::fromNative(kLatin1Folder);
    const struct {
        const char* label;
        PathRows rows;
        std::set<QByteArray> collected;
    } cases[] = {
        {"*.txt takes the Latin-1 names, not the stray byte's",
         {includeRow(root + "*.txt")},
         {bytesOf(kLatin1), bytesOf(kLatin1Folder + '/' + kLatin1), bytesOf(kLatin1Folder + "/keep.txt"),
          bytesOf("plain.txt")}},
        {"a pattern holding the byte",
         {includeRow(root + platform::fromNative("*\xff*"))},
         {bytesOf(kStray)}},
        {"an exclusion row naming the file, in another case",
         {includeRow(root + "*.*"), exclusionRow(root + platform::fromNative("CAF\xe9.TXT"))},
         {bytesOf(kStray), bytesOf(kLatin1Folder + '/' + kLatin1), bytesOf(kLatin1Folder + "/keep.txt"),
          bytesOf("plain.txt")}},
        {"an exclusion row for the folder that is not UTF-8",
         {includeRow(root + "*.*"), exclusionRow(root + folder + "/")},
         {bytesOf(kLatin1), bytesOf(kStray), bytesOf("plain.txt")}},
        {"an exclusion pattern with the byte, below every folder",
         {includeRow(root + "*.*"), exclusionRow(root + platform::fromNative("*\xe9.txt"))},
         {bytesOf(kStray), bytesOf(kLatin1Folder + "/keep.txt"), bytesOf("plain.txt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        exec(c.rows, {stNonDuplicates});
        EXPECT_EQ(listed(rfNonDuplicates), c.collected);
        EXPECT_TRUE(listed(rfReadErrors).empty());
    }
}

TEST(NonUtf8Exclusions, KeysAndPathsCompareWithoutRegardToCaseAndKeepTheirBytes)
{
    // The byte that is not UTF-8 stays itself however the letters around it are written.
    const QString byte(QChar(0xDCE9));
    const struct {
        QString key, path;
        bool match;
    } cases[] = {
        {QStringLiteral("/data/caf") + byte + "/*.*", QStringLiteral("/DATA/caf") + byte + "/X.txt", true},
        {QStringLiteral("/DATA/CAF") + byte + "*", QStringLiteral("/data/caf") + byte + ".txt", true},
        {QStringLiteral("/data/caf") + byte + "*", QStringLiteral("/data/caf") + QChar(0xDCE8) + ".txt", false},
        {QStringLiteral("/data/caf") + byte + "*", QStringLiteral("/data/caf") + QChar(0xFFFD) + ".txt", false},
        {QStringLiteral("/data/caf") + QChar(0xFFFD) + "*", QStringLiteral("/DATA/caf") + byte + ".txt", false},
    };
    for (const auto& c : cases) {
        ExclusionSet set;
        set.Add(c.key);
        EXPECT_EQ(set.MatchProtectDir(c.path), c.match)
            << platform::visibleText(c.key).toStdString() << " " << platform::visibleText(c.path).toStdString();
    }
}
