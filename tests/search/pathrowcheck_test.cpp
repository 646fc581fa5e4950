/*
 * Tests CheckPathRow, which checks one path-list row typed in the editors and builds the row to
 * store, along with its helpers for folders, row dates and size texts. The fixture makes a
 * temporary tree holding data, sys, sys/sub and a plain file afile, and gives the check its
 * probes. The probes are a real folder test, a hard-drive test that is true only for data plus one
 * slash, a protected set holding sys that counts each time it is fetched, and the tree as the
 * current folder. Each test fills a PathRowInput, runs the check against the rows already listed,
 * and reads back the outcome, the built row and the wholeDrive and protectedFolder flags.
 */
#include <gtest/gtest.h>

#include "foundation/pathutil.h"
#include "search/pathrowcheck.h"
#include "search/protectedfolders.h"
#include "support/casename.h"
#include "support/tempdir.h"

#include <QDir>
#include <QLocale>

namespace {

class PathRowCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The probes capture this, so they read data, sys and protectedSet as SetUp leaves them.
        data = tree.mkdir(QStringLiteral("data"));
        sys = tree.mkdir(QStringLiteral("sys"));
        tree.mkdir(QStringLiteral("sys/sub"));
        tree.write(QStringLiteral("afile"), "x");
        // sys is stored with its trailing slash; sys itself, sys/sub and a link into it must all
        // be flagged.
        protectedSet = std::make_unique<ProtectedFolders>(QStringList{sys + QStringLiteral("/")});
        probes.dirExists = [](const QString& f) { return DirExists(f); };
        // Matches only data followed by one slash, so wholeDrive being true for both spellings in
        // the first test shows the check adds the separator before probing.
        probes.isHardDrive = [this](const QString& f) { return f == data + QStringLiteral("/"); };
        probes.protectedFolders = [this]() -> const ProtectedFolders& {
            // Counted so a test can tell whether the check fetched the protected set at all.
            ++protectedAsked;
            return *protectedSet;
        };
        // Relative typed folders are resolved against this, as RelativeFolderBecomesAbsolute
        // shows.
        probes.currentDir = tree.path();
    }
    // An include row with only folder and file types set; every other editor keeps the
    // PathRowInput default.
    PathRowInput include(const QString& path, const QString& ext = QStringLiteral("*.doc"))
    {
        PathRowInput in;
        in.path = path;
        in.ext = ext;
        return in;
    }

    testing_support::TempTree tree;
    QString data, sys;
    std::unique_ptr<ProtectedFolders> protectedSet;
    int protectedAsked = 0;
    PathRowProbes probes;
    PathRows rows;
};

// The folder typed with and without a slash must give the same Text, with exactly one separator
// before the types. Sizes are copied as typed, an empty date stays empty and unticked boxes read
// No.
TEST_F(PathRowCheckTest, IncludeRowTakesTheEditorsAndOneTrailingSeparator)
{
    for (const QString& typed : {data, data + QStringLiteral("/")}) {
        PathRowInput in = include(typed, QStringLiteral("*.doc;*.xls"));
        in.subDir = false;
        in.minSz = QStringLiteral("5");
        in.maxSz = QStringLiteral("5");
        in.srchTarget = false;
        const PathRowCheck c = CheckPathRow(in, rows, probes);
        ASSERT_EQ(c.outcome, PathRowOutcome::Ok);
        EXPECT_EQ(c.row.Text, data + QStringLiteral("/*.doc;*.xls"));
        EXPECT_EQ(c.row.icon, PathRow::Include);
        EXPECT_EQ(c.row.SubFolder, QStringLiteral("No"));
        EXPECT_EQ(c.row.MinSize, QStringLiteral("5"));
        EXPECT_EQ(c.row.MaxSize, QStringLiteral("5"));
        EXPECT_EQ(c.row.Date, QString());
        EXPECT_EQ(c.row.SrchTarget, QStringLiteral("No"));
        // True because the hard-drive probe matches data/ once the slash is added.
        EXPECT_TRUE(c.wholeDrive);
        EXPECT_FALSE(c.protectedFolder);
    }
}

// An exclusion row keeps only the folder: the types, sizes, date and target are dropped without
// being checked, so a negative size and a non-date still give Ok.
TEST_F(PathRowCheckTest, ExclusionRowIgnoresTheIncludeEditors)
{
    PathRowInput in = include(data, QString());
    in.exclude = true;
    in.minSz = QStringLiteral("-3");
    in.date = QStringLiteral("not a date");
    in.subDir = false;
    const PathRowCheck c = CheckPathRow(in, rows, probes);
    ASSERT_EQ(c.outcome, PathRowOutcome::Ok);
    EXPECT_EQ(c.row.Text, data + QStringLiteral("/"));
    EXPECT_EQ(c.row.icon, PathRow::Exclude);
    // Reads Yes although subDir was set to false.
    EXPECT_EQ(c.row.SubFolder, QStringLiteral("Yes"));
    EXPECT_TRUE(c.row.MinSize.isEmpty() && c.row.Date.isEmpty() && c.row.SrchTarget.isEmpty());
    // False for data even though the probe calls it a drive, so the drive check applies only to
    // include rows.
    EXPECT_FALSE(c.wholeDrive);
    // Zero shows the protected set is never fetched for an exclusion.
    EXPECT_EQ(protectedAsked, 0);
}

TEST_F(PathRowCheckTest, DuplicateIsExactAndCoversExclusionRows)
{
    PathRow ex;
    ex.icon = PathRow::Exclude;
    ex.Text = data + QStringLiteral("/*.doc");
    rows.push_back(ex);
    EXPECT_EQ(CheckPathRow(include(data), rows, probes).outcome, PathRowOutcome::Duplicate);
    EXPECT_EQ(CheckPathRow(include(data, QStringLiteral("*.DOC")), rows, probes).outcome,
              PathRowOutcome::Ok);
    EXPECT_EQ(CheckPathRow(include(data, QStringLiteral("*.xls")), rows, probes).outcome,
              PathRowOutcome::Ok);
}

TEST_F(PathRowCheckTest, RelativeFolderBecomesAbsolute)
{
    // sys/../data is joined to currentDir and normalised, so folder becomes data/ and Text is
    // built from that.
    const PathRowCheck c = CheckPathRow(include(QStringLiteral("sys/../data")), rows, probes);
    ASSERT_EQ(c.outcome, PathRowOutcome::Ok);
    EXPECT_EQ(c.folder, data + QStringLiteral("/"));
    EXPECT_EQ(c.row.Text, data + QStringLiteral("/*.doc"));
    // RowFolder joins a relative path to the base, keeps an absolute one, and adds the trailing
    // slash in both cases.
    EXPECT_EQ(RowFolder(QStringLiteral("a/b"), QStringLiteral("/base")), QStringLiteral("/base/a/b/"));
    EXPECT_EQ(RowFolder(QStringLiteral("/x"), QStringLiteral("/base")), QStringLiteral("/x/"));
}

TEST_F(PathRowCheckTest, ProtectedFolderIsFlaggedOnItsCanonicalPath)
{
    // A symbolic link to sys; link/sub must be resolved to sys/sub before it is compared with the
    // protected set.
    QFile::link(sys, tree.abs(QStringLiteral("link")));
    for (const QString& path : {sys, sys + QStringLiteral("/sub"), tree.abs(QStringLiteral("link/sub"))}) {
        const PathRowCheck c = CheckPathRow(include(path), rows, probes);
        ASSERT_EQ(c.outcome, PathRowOutcome::Ok) << path.toStdString();
        EXPECT_TRUE(c.protectedFolder) << path.toStdString();
    }
    EXPECT_FALSE(CheckPathRow(include(data), rows, probes).protectedFolder);
}

// With en_US as the default locale, 3/31/26 is read as 31 March 2026. The stored Date must spell
// out 2026 so that ReadRowDate gives back the same day.
TEST_F(PathRowCheckTest, TypedTwoDigitYearKeepsItsCenturyInTheRow)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    PathRowInput in = include(data);
    in.date = QStringLiteral("3/31/26");
    const PathRowCheck c = CheckPathRow(in, rows, probes);
    // Restored before the first ASSERT, which could return early and leave en_US as the default
    // for later tests.
    QLocale::setDefault(saved);
    ASSERT_EQ(c.outcome, PathRowOutcome::Ok);
    EXPECT_TRUE(c.row.Date.contains(QStringLiteral("2026"))) << c.row.Date.toStdString();
    EXPECT_EQ(ReadRowDate(c.row.Date), QDateTime(QDate(2026, 3, 31), QTime(0, 0)));
}

// One table row: the editor texts and the outcome expected from the first check that fails.
struct StopCase {
    const char* name;
    const char* path; // relative to the tree
    const char* ext;
    const char* minSz;
    const char* maxSz;
    const char* date;
    PathRowOutcome outcome;
};

// Lets gtest print a case through the shared helper instead of as raw bytes.
void PrintTo(const StopCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

// Mixes the fixture into the parameterised suite, so each case gets a fresh tree and probes.
class PathRowStopTest : public PathRowCheckTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PathRowStopTest, GivesTheOutcomeOfTheFirstFailingCheck)
{
    const StopCase& c = GetParam();
    // c.path is relative, so the check resolves it through probes.currentDir.
    PathRowInput in = include(QString::fromUtf8(c.path), QString::fromUtf8(c.ext));
    in.minSz = QString::fromUtf8(c.minSz);
    in.maxSz = QString::fromUtf8(c.maxSz);
    in.date = QString::fromUtf8(c.date);
    EXPECT_EQ(CheckPathRow(in, rows, probes).outcome, c.outcome) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathRowStopTest,
    ::testing::Values(
        StopCase{"no file type", "data", "", "", "", "", PathRowOutcome::NoFileType},
        StopCase{"folder in file types", "data", "sub/*.txt", "", "", "", PathRowOutcome::SlashInFileType},
        StopCase{"slash before a missing folder", "nowhere", "*/", "", "", "", PathRowOutcome::SlashInFileType},
        StopCase{"missing folder", "nowhere", "*", "", "", "", PathRowOutcome::FolderMissing},
        StopCase{"file, not folder", "afile", "*", "", "", "", PathRowOutcome::FolderMissing},
        StopCase{"10/5", "data", "*", "10", "5", "", PathRowOutcome::WrongSize},
        StopCase{"5/5", "data", "*", "5", "5", "", PathRowOutcome::Ok},
        StopCase{"max only", "data", "*", "", "5", "", PathRowOutcome::Ok},
        StopCase{"fraction rounds", "data", "*", "1.5", "", "", PathRowOutcome::Ok},
        StopCase{"negative min", "data", "*", "-1", "", "", PathRowOutcome::MinNegative},
        StopCase{"negative max", "data", "*", "", " -2x", "", PathRowOutcome::MaxNegative},
        StopCase{"letters in min", "data", "*", "abc", "", "", PathRowOutcome::MinInvalid},
        StopCase{"max too large", "data", "*", "", "2147483648", "", PathRowOutcome::MaxInvalid},
        StopCase{"max at the limit", "data", "*", "0", "2147483647", "", PathRowOutcome::Ok},
        StopCase{"bad date", "data", "*", "", "", "31 Febtember", PathRowOutcome::BadDate},
        StopCase{"good date", "data", "*", "", "", "2024-02-29", PathRowOutcome::Ok}),
    testing_support::CaseName());

// For each locale, RowDateText must write the year in full and ReadRowDate must read it back as
// midnight of that day. A date-time with a time of day must also survive the round trip.
TEST(RowDateTest, FourDigitYearsReadBackAsTheSameDate)
{
    const QLocale saved;
    for (const char* name : {"C", "en_US", "en_GB", "de_DE", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        for (const QDate d : {QDate(2026, 3, 31), QDate(2024, 2, 29), QDate(1949, 12, 31), QDate(2050, 1, 2)}) {
            const QString text = RowDateText(d);
            EXPECT_TRUE(text.contains(QString::number(d.year()))) << name << " " << text.toStdString();
            EXPECT_EQ(ReadRowDate(text), QDateTime(d, QTime(0, 0))) << name << " " << text.toStdString();
        }
        const QDateTime withTime(QDate(2003, 7, 2), QTime(13, 5, 7));
        EXPECT_EQ(ReadRowDate(RowDateText(withTime)), withTime) << name;
    }
    QLocale::setDefault(saved);
}

// Empty text and text wrapped in spaces are Ok. Any text whose leading number is below zero is
// Negative, even a fraction or a value too large for an int. Other trailing text is Invalid.
TEST(SizeTextTest, NegativeByTheLeadingNumber)
{
    EXPECT_EQ(CheckSizeText(QString()), SizeTextCheck::Ok);
    EXPECT_EQ(CheckSizeText(QStringLiteral("  12 ")), SizeTextCheck::Ok);
    EXPECT_EQ(CheckSizeText(QStringLiteral("-0.2")), SizeTextCheck::Negative);
    EXPECT_EQ(CheckSizeText(QStringLiteral("-99999999999")), SizeTextCheck::Negative);
    EXPECT_EQ(CheckSizeText(QStringLiteral("12abc")), SizeTextCheck::Invalid);
    EXPECT_EQ(SizeTextValue(QStringLiteral("2.5")), 2); // a half to the even one
    // LeadingNumber skips leading spaces, reads the number at the start and stops at the first
    // letter.
    EXPECT_EQ(LeadingNumber(QStringLiteral("  -7.5kb")), -7.5);
    // Gives 0 when no number starts the text.
    EXPECT_EQ(LeadingNumber(QStringLiteral("kb")), 0.0);
}

} // namespace
