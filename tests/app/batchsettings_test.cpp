/*
 * Tests for ReadBatchSettings, which reads a batch settings file into a BatchRead holding a
 * refusal kind, faults, notes and the settings. Each test builds a TempTree, writes the file with
 * writeIni and checks the result. A table of RefusalCase rows runs as one parameterised test, and
 * each row must refuse the whole file. The remaining tests cover a missing file and a FIFO, the
 * defaults of a minimal file, every field of a full valid file, and the recycle bin choice for
 * Delete.
 */
#include <gtest/gtest.h>

#include "app/batchsettings.h"
#include "support/casename.h"
#include "support/tempdir.h"

#include <QFile>

#include <sys/stat.h>

using testing_support::TempTree;

namespace {

// The [Id] section the reader needs. The table shows its value checks are exact: "varnelo batch"
// gives NotBatchFile, and "3.10" gives Version rather than passing as 3.1.
const char* kHeader = "[Id]\nFile Type=Varnelo Batch\nVersion=3.1\n";
// One search row on %T/a. Every test that uses it creates folder "a" first, because a row whose
// folder is missing is refused.
const char* kPath = "[Search Path]\nPath1=%T/a/*.*;Yes;;;;Yes;No\n";

// Writes a settings file into tree; "%T" in text stands for the tree's folder, "%L" for 300
// letters.
QString writeIni(TempTree& tree, const QByteArray& text, const QString& name = QStringLiteral("batch.ini"))
{
    // The input is const, so the replacements work on a copy.
    QByteArray t = text;
    // encodeName gives the folder in local 8-bit form, the same bytes the reader will see in the
    // file.
    t.replace("%T", QFile::encodeName(tree.path()));
    // The 300 letters push a value past the reader's 254-character limit, which the "cut value"
    // case relies on.
    t.replace("%L", QByteArray(300, 'a'));
    return tree.write(name, t);
}

// One row of the refusal table: the file text, whether kHeader goes in front of it, the refusal
// kind expected and a piece of fault text to look for.
struct RefusalCase {
    const char* name;
    const char* text;        // the whole file, or the part after kHeader when withHeader
    bool withHeader;
    BatchRefusal refusal;
    const char* inFault;     // text that one fault's text() holds ("" for none)
};
// Lets gtest print a failing case through testing_support::PrintCase instead of raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

class BatchSettingsRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Only the kind of refusal and one fault's text are checked; the settings of a refused file are
// not looked at.
TEST_P(BatchSettingsRefusal, IsRefusedWhole)
{
    const RefusalCase& c = GetParam();
    TempTree tree;
    // "a", "ab" and "dest" exist so that only the error a case is about can cause a refusal.
    // "gone" and "nothere" are left uncreated on purpose.
    tree.mkdir(QStringLiteral("a"));
    tree.mkdir(QStringLiteral("ab"));
    tree.mkdir(QStringLiteral("dest"));
    // Rows that test the [Id] section itself set withHeader to false and write their own header,
    // or none at all.
    const QByteArray text = c.withHeader ? QByteArray(kHeader) + c.text : QByteArray(c.text);
    const BatchRead r = ReadBatchSettings(writeIni(tree, text));
    // Casting both sides to int lets a mismatch print as numbers without a printer for
    // BatchRefusal.
    EXPECT_EQ(int(r.refusal), int(c.refusal));
    // An empty inFault skips the text check. Otherwise the check passes if any one fault's text
    // holds the piece.
    if (*c.inFault) {
        QStringList texts;
        for (const BatchFault& f : r.faults)
            texts << f.text();
        // On failure the message lists every fault text, one per line.
        EXPECT_TRUE(texts.join(QLatin1Char('\n')).contains(QLatin1String(c.inFault))) << texts.join(QLatin1Char(0x0a)).toStdString();
    }
}

// Same text as kPath, but as a literal macro so adjacent string literals in the table can join it
// at compile time, which a const char* cannot do.
#define WITH_PATH "[Search Path]\nPath1=%T/a/*.*;Yes;;;;Yes;No\n"

// testing_support::CaseName gives each table row its test name.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchSettingsRefusal,
    ::testing::Values(
        RefusalCase{"file type in other case", "[Id]\nFile Type=varnelo batch\nVersion=3.1\n" WITH_PATH, false,
                    BatchRefusal::NotBatchFile, ""},
        RefusalCase{"version with more characters", "[Id]\nFile Type=Varnelo Batch\nVersion=3.10\n" WITH_PATH,
                    false, BatchRefusal::Version, ""},
        RefusalCase{"no id section", WITH_PATH, false, BatchRefusal::NotBatchFile, ""},
        // F2: patterns are checked when read.
        RefusalCase{"bad pattern", WITH_PATH "[Zovir Ozovuz - Duplicates]\nPattern=*.txt;[abc\n", true,
                    BatchRefusal::Faults, "Pattern=*.txt;[abc"},
        // F3: folders to mark.
        RefusalCase{"empty folder", WITH_PATH "[Zovir Ozovuz - Duplicates]\nFolder1=\n", true, BatchRefusal::Faults,
                    "the folder is empty"},
        RefusalCase{"relative folder", WITH_PATH "[Zovir Ozovuz - Same File Name]\nFolder1=a\n", true,
                    BatchRefusal::Faults, "Folder1=a"},
        // F4: keep at least one.
        RefusalCase{"keep newest", WITH_PATH "[Zovir Ozovuz - Duplicates]\nKeep at least one=newest\n", true,
                    BatchRefusal::Faults, "part 1 \"newest\""},
        RefusalCase{"keep version part", WITH_PATH "[Zovir Ozovuz - Duplicates]\nKeep at least one=newer;highest\n",
                    true, BatchRefusal::Faults, "part 2"},
        // F5, F6: yes and no.
        RefusalCase{"maybe", WITH_PATH "[Search Options]\nZero Size=maybe\n", true, BatchRefusal::Faults,
                    "Zero Size=maybe"},
        RefusalCase{"empty yes no", WITH_PATH "[Removal]\nResponse Yes to All=\n", true, BatchRefusal::Faults,
                    "Response Yes to All="},
        RefusalCase{"path field 7", "[Search Path]\nPath1=%T/a/*.*;Yes;;;;Yes;exclude\n", true,
                    BatchRefusal::Faults, "fields 2, 6 and 7"},
        RefusalCase{"date word", WITH_PATH "[Zovir Ozovuz - Portions]\nDate=newest\n", true, BatchRefusal::Faults,
                    "Date=newest"},
        RefusalCase{"size word for date", WITH_PATH "[Zovir Ozovuz - Portions]\nDate=larger\n", true,
                    BatchRefusal::Faults, "Date=larger"},
        // F7: lists, unknown and doubled names.
        RefusalCase{"gap before exclusion",
                    "[Search Path]\nPath1=%T/*.*;Yes;;;;Yes;No\nPath3=%T/ab/*.*;Yes;;;;;Yes\n", true,
                    BatchRefusal::Faults, "Path3="},
        RefusalCase{"gap in folders", WITH_PATH "[Zovir Ozovuz - Duplicates]\nFolder1=%T/a\nFolder2=NULL\nFolder3=%T/ab\n",
                    true, BatchRefusal::Faults, "Folder3="},
        RefusalCase{"unknown key", WITH_PATH "[Zovir Ozovuz - Duplicates]\nKeep atleast one=newer\n", true,
                    BatchRefusal::Faults, "unknown key"},
        RefusalCase{"doubled key", WITH_PATH "[Removal]\nAction=\naction=delete\n", true, BatchRefusal::Faults,
                    "given twice"},
        RefusalCase{"doubled section", WITH_PATH "[Removal]\nAction=\n[removal]\nAction=delete\n", true,
                    BatchRefusal::Faults, "section is given twice"},
        RefusalCase{"line without equals", WITH_PATH "[Zovir Ozovuz - Duplicates]\nKeep at least one newer\n", true,
                    BatchRefusal::Faults, "not \"key=value\""},
        RefusalCase{"path zero", "[Search Path]\nPath0=%T/a/*.*;Yes;;;;Yes;No\n" WITH_PATH, true,
                    BatchRefusal::Faults, "Path0"},
        // F9: the action.
        RefusalCase{"shred", WITH_PATH "[Removal]\nAction=Shred\n", true, BatchRefusal::Faults, "Action=Shred"},
        RefusalCase{"move without destination", WITH_PATH "[Removal]\nAction=Move\n", true, BatchRefusal::Faults,
                    "Destination="},
        RefusalCase{"copy to missing folder", WITH_PATH "[Removal]\nAction=copy\nDestination=%T/nothere\n", true,
                    BatchRefusal::Faults, "does not exist"},
        RefusalCase{"move to relative folder", WITH_PATH "[Removal]\nAction=move\nDestination=dest\n", true,
                    BatchRefusal::Faults, "full path"},
        RefusalCase{"move into system folder", WITH_PATH "[Removal]\nAction=move\nDestination=/usr/\n", true,
                    BatchRefusal::Faults, "system folder"},
        // F11: a value the reader cuts.
        RefusalCase{"cut value",
                    WITH_PATH "[Zovir Ozovuz - Duplicates]\nFolder1=/%L\n",
                    true, BatchRefusal::Faults, "longer than 254"},
        // Path rows.
        RefusalCase{"six fields", "[Search Path]\nPath1=%T/a/*.*;Yes;;;;Yes\n", true, BatchRefusal::Faults,
                    "not 6"},
        RefusalCase{"nine fields", "[Search Path]\nPath1=%T/a/*.*;Yes;;;;Yes;No;;\n", true, BatchRefusal::Faults,
                    "not 9"},
        RefusalCase{"missing folder", "[Search Path]\nPath1=%T/gone/*.*;Yes;;;;Yes;No\n", true,
                    BatchRefusal::Faults, "does not exist"},
        RefusalCase{"tilde", "[Search Path]\nPath1=~/a/*.*;Yes;;;;Yes;No\n", true, BatchRefusal::Faults,
                    "full path"},
        RefusalCase{"bad size", "[Search Path]\nPath1=%T/a/*.*;Yes;ten;;;Yes;No\n", true, BatchRefusal::Faults,
                    "minimum size"},
        RefusalCase{"bad date", "[Search Path]\nPath1=%T/a/*.*;Yes;;;31 Febtember;Yes;No\n", true,
                    BatchRefusal::Faults, "date"},
        RefusalCase{"no search type",
                    WITH_PATH "[Search Options]\nZero Size=no\nDuplicates=no\nSame File Name=No\nPortions=NO\n", true,
                    BatchRefusal::Faults, "no search type"},
        RefusalCase{"no path", "", true, BatchRefusal::Faults, "no folder to search"},
        RefusalCase{"only exclusion", "[Search Path]\nPath1=%T/a/*.*;Yes;;;;Yes;Yes\n", true, BatchRefusal::Faults,
                    "no folder to search"},
        RefusalCase{"no target", "[Search Path]\nPath1=%T/a/*.*;Yes;;;;no;No\n", true, BatchRefusal::Faults,
                    "search target"}),
    testing_support::CaseName());

} // namespace

// A missing file and a FIFO both come back as NotFound, with the same message.
TEST(BatchSettings, MissingFileAndFifoAreNotFound)
{
    TempTree tree;
    EXPECT_EQ(ReadBatchSettings(tree.abs(QStringLiteral("none.ini"))).refusal, BatchRefusal::NotFound);
    const QString fifo = tree.abs(QStringLiteral("fifo.ini"));
    // ASSERT stops the test here if the FIFO cannot be made, so the next line never reads a plain
    // missing path by mistake.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Under POSIX, opening a FIFO for reading blocks until a writer appears. The test can only
    // finish if the reader turns the FIFO away without reading from it.
    EXPECT_EQ(ReadBatchSettings(fifo).refusal, BatchRefusal::NotFound); // returns at once
    // The message embeds the path exactly as it was passed in.
    EXPECT_EQ(BatchRefusalText(BatchRefusal::NotFound, fifo),
              QStringLiteral("Batch settings file '") + fifo + QStringLiteral("' not found! Interactive mode is used."));
}

// Only the header and one path row are given, so every other field shows its default.
TEST(BatchSettings, DefaultsOfAMinimalFile)
{
    TempTree tree;
    tree.mkdir(QStringLiteral("a"));
    const BatchRead r = ReadBatchSettings(writeIni(tree, QByteArray(kHeader) + kPath));
    // On failure, the first fault's text is printed to show why the file was refused.
    ASSERT_EQ(r.refusal, BatchRefusal::None) << (r.faults.empty() ? std::string() : r.faults[0].text().toStdString());
    const BatchSettings& s = r.settings;
    // With no [Search Options] section, all four search types are on.
    EXPECT_EQ(s.types, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_FALSE(s.hidden);
    EXPECT_TRUE(s.protectSystemFolders);
    EXPECT_FALSE(s.showVersion);
    EXPECT_EQ(s.action, BatchSettings::Action::None);
    for (const MarkRules& m : s.marking) {
        EXPECT_TRUE(m.colFolders.isEmpty());
        EXPECT_TRUE(m.bSubFolder);
        EXPECT_FALSE(m.LeaveAtLeast1);
        // For every marking section, the date, size and version rules add up to 0.
        EXPECT_EQ(m.iDate + m.iSize + m.iVer, 0);
    }
}

// Checks that keys are matched without regard to case, that spaces around '=' are allowed, that
// ';' lines are comments, and that an unknown [Notes] section only adds a note.
TEST(BatchSettings, ExactSettingsOfAValidFile)
{
    TempTree tree;
    tree.mkdir(QStringLiteral("a"));
    tree.mkdir(QStringLiteral("ab"));
    tree.mkdir(QStringLiteral("Dest Folder"));
    const QByteArray text = QByteArray(kHeader)
        + "; a comment\n"
          "[Search Options]\n"
          "zero size=NO\nDuplicates = Yes\nSame File Name=no\nPortions=yes\n"
          "Hidden Folders And Files=YES\nProtect System Folder=No\nShow File Version=yes\nSimple Fuzzy Match=yes\n"
          "[Search Path]\n"
          "Path1=%T/a/*.*;;;;;;\n"
          "Path2=%T/ab/*.JPG;no; 1 ; 20 ;;no;;ignored\n"
          "Path3=%T/a/*.tmp;Yes;;;;Yes;yes\n"
          "Path4=%T/a/*.*;Yes;;;;Yes;No\n"
          "Path5=NULL\n"
          "Path7=NULL\n"
          "[Zovir Ozovuz - Duplicates]\n"
          "Date=Newer\nSize=(unspecified)\nVersion=older\nPattern=*.bak; copy of*\n"
          "Folder1=%T/ab\nFolder2=%T/a/\nFolder3=NULL\nSubfolder=no\n"
          "Keep at least one=Older;;newer;older\n"
          "[Zovir Ozovuz - Same File Name]\n"
          "Keep at least one=Yes\nSize=Smaller\n"
          "[Zovir Ozovuz - Zero Size]\n"
          "Keep at least one=;newer\n"
          "[Removal]\n"
          "Action=MOVE\nDestination=%T/Dest Folder\nDirectory Structure=yes\nRemove empty directories=Yes\n"
          "Response Yes to All=yes\n"
          "[Notes]\nanything=goes\n";
    const BatchRead r = ReadBatchSettings(writeIni(tree, text));
    ASSERT_EQ(r.refusal, BatchRefusal::None) << (r.faults.empty() ? std::string() : r.faults[0].text().toStdString());
    const BatchSettings& s = r.settings;
    const QString T = tree.path();
    // The order of types follows the values given: Zero Size no, Duplicates yes, Same File Name
    // no, Portions yes. marking uses the same order, so index 1 is Duplicates and index 0 is Zero
    // Size.
    EXPECT_EQ(s.types, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_TRUE(s.hidden);
    EXPECT_FALSE(s.protectSystemFolders);
    EXPECT_TRUE(s.showVersion);
    EXPECT_TRUE(s.simpleFuzzy);

    // Empty fields 2, 6, 7: sub-folders, target, included. Path4 equals nothing before it:
    // Path1 has the same folder and pattern but is kept as written; Path4 is equal to Path1.
    ASSERT_EQ(s.rows.size(), 3u);
    // Path2 has eight fields and is accepted: its eighth field is dropped and " 1 " and " 20 " are
    // trimmed. Path5 and Path7 are NULL and add no row. The gap between them is accepted, unlike
    // the gap before Path3 in the refusal table.
    EXPECT_EQ(s.rows[0].Text, T + QStringLiteral("/a/*.*"));
    EXPECT_EQ(s.rows[0].SubFolder, QStringLiteral("Yes"));
    EXPECT_EQ(s.rows[0].SrchTarget, QStringLiteral("Yes"));
    EXPECT_FALSE(s.rows[0].isExclusion());
    EXPECT_EQ(s.rows[1].Text, T + QStringLiteral("/ab/*.JPG"));
    // Yes/no fields are stored in one spelling whatever case is written: "no" becomes "No".
    EXPECT_EQ(s.rows[1].SubFolder, QStringLiteral("No"));
    EXPECT_EQ(s.rows[1].MinSize, QStringLiteral("1"));
    EXPECT_EQ(s.rows[1].MaxSize, QStringLiteral("20"));
    EXPECT_EQ(s.rows[1].SrchTarget, QStringLiteral("No"));
    EXPECT_TRUE(s.rows[2].isExclusion());
    EXPECT_EQ(s.rows[2].Text, T + QStringLiteral("/a/*.tmp"));
    // A row equal to an earlier row, an unknown section, an ignored option and unused parts of a
    // value all become notes rather than faults.
    EXPECT_TRUE(r.notes.join(QLatin1Char('\n')).contains(QLatin1String("Path4: the same row")));
    EXPECT_TRUE(r.notes.join(QLatin1Char('\n')).contains(QLatin1String("[Notes]")));
    EXPECT_TRUE(r.notes.join(QLatin1Char('\n')).contains(QLatin1String("Simple Fuzzy Match")));
    // "Keep at least one=Older;;newer;older" uses only parts 1 and 2. Parts 3 and 4 are reported
    // as not used.
    EXPECT_TRUE(r.notes.join(QLatin1Char('\n')).contains(QLatin1String("not used: newer;older")));

    // Date=Newer maps to mcNewerLarger, "(unspecified)" to mcUnspecified and older to
    // mcOlderSmaller.
    const MarkRules& d = s.marking[1];
    EXPECT_EQ(d.iDate, mcNewerLarger);
    EXPECT_EQ(d.iSize, mcUnspecified);
    EXPECT_EQ(d.iVer, mcOlderSmaller);
    EXPECT_EQ(d.sPattern, QStringLiteral("*.bak; copy of*"));
    // Marked folders get a trailing slash whether or not one was written, and the list ends at
    // Folder3=NULL.
    EXPECT_EQ(d.colFolders, (QStringList{T + QStringLiteral("/ab/"), T + QStringLiteral("/a/")}));
    EXPECT_FALSE(d.bSubFolder);
    EXPECT_TRUE(d.LeaveAtLeast1);
    // Part 1 "Older" sets the date rule. The empty part 2 leaves the version rule unspecified.
    EXPECT_EQ(d.iLeaveDate, mcOlderSmaller);
    EXPECT_EQ(d.iLeaveVer, mcUnspecified);
    // "Keep at least one=Yes" turns the rule on without any leave rules. Size=Smaller uses the
    // same mcOlderSmaller value that older uses for dates.
    const MarkRules& n = s.marking[2];
    EXPECT_TRUE(n.LeaveAtLeast1);
    EXPECT_EQ(n.iLeaveDate + n.iLeaveVer, 0);
    EXPECT_EQ(n.iSize, mcOlderSmaller);
    // ";newer" leaves the date part empty and puts newer in the version part.
    const MarkRules& z = s.marking[0];
    EXPECT_TRUE(z.LeaveAtLeast1);
    EXPECT_EQ(z.iLeaveDate, mcUnspecified);
    EXPECT_EQ(z.iLeaveVer, mcNewerLarger);
    // Portions has no section, so its rule stays off.
    EXPECT_FALSE(s.marking[3].LeaveAtLeast1);

    EXPECT_EQ(s.action, BatchSettings::Action::Move);
    // Unlike marked folders, the destination keeps its spelling and gets no trailing slash.
    EXPECT_EQ(s.destination, T + QStringLiteral("/Dest Folder")); // as written (F1)
    EXPECT_TRUE(s.dirStruct);
    EXPECT_TRUE(s.removeEmptyDirs);
    EXPECT_TRUE(s.yesToAll);
}

// For Delete, Destination only chooses between the recycle bin and permanent deletion. It is never
// checked as a folder, so "/somewhere" is accepted.
TEST(BatchSettings, DeleteDestination)
{
    TempTree tree;
    tree.mkdir(QStringLiteral("a"));
    struct Case { const char* dest; bool trash; };
    // Only "Delete Permanently", in any case, turns the recycle bin off. No Destination, "Recycle
    // Bin", or any other text keeps it on.
    for (const Case& c : {Case{"", true}, Case{"Recycle Bin", true}, Case{"Delete Permanently", false},
                          Case{"DELETE PERMANENTLY", false}, Case{"/somewhere", true}}) {
        QByteArray text = QByteArray(kHeader) + kPath + "[Removal]\nAction=Delete\n";
        // The empty case writes no Destination line at all, instead of an empty value.
        if (*c.dest)
            text += QByteArray("Destination=") + c.dest + "\n";
        const BatchRead r = ReadBatchSettings(writeIni(tree, text));
        ASSERT_EQ(r.refusal, BatchRefusal::None) << c.dest;
        EXPECT_EQ(r.settings.action, BatchSettings::Action::Delete);
        EXPECT_EQ(r.settings.toRecycleBin, c.trash) << c.dest;
    }
}
