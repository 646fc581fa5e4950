// Reading a path-list row into a typed scope row, and the stored options into a run's options.

#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "search/folderwalk.h"
#include "search/scoperow.h"
#include "search/searchrequest.h"

namespace {

// Builds a PathRow from the column texts as the list stores them; the last flag chooses the
// exclusion icon.
PathRow textRow(const QString& text, const QString& sub, const QString& minSz,
                const QString& maxSz, const QString& date, const QString& target,
                bool exclusion = false)
{
    PathRow r;
    r.icon = exclusion ? PathRow::Exclude : PathRow::Include;
    r.Text = text;
    r.SubFolder = sub;
    r.MinSize = minSz;
    r.MaxSize = maxSz;
    r.Date = date;
    r.SrchTarget = target;
    return r;
}

} // namespace

TEST(ScopeRow, ReadsEachColumnOnce)
{
    // Patterns are split on ';' and trimmed, and the empty one after the trailing ';' is kept; the
    // folder keeps its trailing slash.
    const ScopeRow inc = ParseScopeRow(
        textRow("/data/photos/ *.jpg ;*.png;", "Yes", "1", "2", "2021-03-14", "Yes"), "Yes");
    EXPECT_EQ(inc.folder, "/data/photos/");
    EXPECT_EQ(inc.patterns, (QStringList{"*.jpg", "*.png", ""}));
    EXPECT_TRUE(inc.recursive);
    EXPECT_TRUE(inc.target);
    EXPECT_FALSE(inc.exclude);
    // A 1 KB minimum becomes 513 bytes: 512 bytes is exactly half a KB, which rounds to the even
    // 0, so 513 is the shortest length that counts as 1 KB.
    EXPECT_EQ(inc.minBytes, 513);
    EXPECT_EQ(inc.maxBytes, 2560); // 2.5 KB rounds to 2
    EXPECT_EQ(inc.since, QDateTime(QDate(2021, 3, 14), QTime(0, 0)));
    EXPECT_EQ(inc.fault, ScopeRowFault::None);
    // Spec rebuilds the row text from folder and patterns without the spaces that were typed
    // around them.
    EXPECT_EQ(inc.Spec(), "/data/photos/*.jpg;*.png;");

    // The list's own word decides a ticked column; anything else is not ticked.
    const ScopeRow other = ParseScopeRow(textRow("/d/*.*", "Ja", "", "", "", "Ja"), "Ja");
    EXPECT_TRUE(other.recursive && other.target);
    // The list's word here is Yes, so lowercase yes is not ticked; empty sizes give no lower or
    // upper limit, and a blank date gives an invalid since.
    const ScopeRow no = ParseScopeRow(textRow("/d/*.*", "No", "", "", " ", "yes"), "Yes");
    EXPECT_FALSE(no.recursive || no.target);
    EXPECT_EQ(no.minBytes, 0);
    EXPECT_EQ(no.maxBytes, ScopeRow::kNoMaxBytes);
    EXPECT_FALSE(no.since.isValid());

    // An exclusion row reads folder and patterns only; no pattern at all is an empty list.
    const ScopeRow ex = ParseScopeRow(textRow("/d/tmp/", "Yes", "x", "y", "z", "", true), "Yes");
    EXPECT_TRUE(ex.exclude);
    EXPECT_FALSE(ex.target);
    EXPECT_TRUE(ex.patterns.isEmpty());
    EXPECT_EQ(ex.fault, ScopeRowFault::None);

    // Unreadable size and date texts are reported as separate faults.
    EXPECT_EQ(ParseScopeRow(textRow("/d/*", "Yes", "abc", "", "", "Yes"), "Yes").fault,
              ScopeRowFault::Size);
    EXPECT_EQ(ParseScopeRow(textRow("/d/*", "Yes", "", "", "no date", "Yes"), "Yes").fault,
              ScopeRowFault::Date);
}

TEST(ScopeRow, ByteRangeTakesExactlyTheFilesTheKBLimitsTake)
{
    // A file passes a KB limit by its length in whole KB, a half rounding to the even number.
    for (std::int64_t kb = -3; kb <= 6; ++kb) {
        // -1 is the maximum that means no limit, so every length must pass it.
        const std::int64_t lo = MinBytesOfKB(kb), hi = MaxBytesOfKB(kb);
        for (std::int64_t bytes = 0; bytes <= 8 * 1024; ++bytes) {
            const std::int64_t size = FolderWalk::SizeInKB(bytes);
            ASSERT_EQ(bytes >= lo, size >= kb) << "min " << kb << " KB, " << bytes << " bytes";
            ASSERT_EQ(bytes <= hi, kb == -1 || size <= kb) << "max " << kb << " KB, " << bytes << " bytes";
        }
    }
    // A huge KB limit must not overflow into a negative byte count.
    EXPECT_GT(MaxBytesOfKB(9'000'000'000'000'000), 0);
}

// Each stored option is an int. Only 1 turns on sameNameWithExtension and duplicatesSameName,
// byContent is off only at 0, and fuzzy is on for -1 but off for 0 and 1.
TEST(SearchOptions, EachStoredOptionReadsAsTheOptionsDialogShowsIt)
{
    struct Case {
        int ext, name, cont, fuzzy;
        bool withExt, sameName, byContent, isFuzzy;
    } cases[] = {
        {0, 0, 0, 0, false, false, false, false},
        {1, 1, 1, -1, true, true, true, true},
        {-1, -1, -1, 1, false, false, true, false},
        {2, 2, 2, 0, false, false, true, false},
    };
    for (const Case& c : cases) {
        StoredOptions stored;
        stored.SameFileExtentsion = c.ext;
        stored.SameDupFileName = c.name;
        stored.SameDupFileCont = c.cont;
        stored.SameDupFuzzyMatch = c.fuzzy;
        // With the two flags true and false, hidden comes out on and protectSystemFolders off.
        const SearchOptions o = SearchOptionsOf(OptionsOf(stored), true, false);
        EXPECT_EQ(o.sameNameWithExtension, c.withExt) << c.ext;
        EXPECT_EQ(o.duplicatesSameName, c.sameName) << c.name;
        EXPECT_EQ(o.duplicatesByContent, c.byContent) << c.cont;
        EXPECT_EQ(o.fuzzy, c.isFuzzy) << c.fuzzy;
        EXPECT_TRUE(o.hidden);
        EXPECT_FALSE(o.protectSystemFolders);
    }
}
