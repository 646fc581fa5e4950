/*
 * Tests, with GoogleTest, how the program's settings store is loaded into the folder and file-type
 * history boxes and the options, and how it is saved back. The Settings fixture gives each test a
 * temporary tree holding the store path ini and a shared set of history presets. Its load helper
 * reads a fresh store into two combo boxes, so most tests write a store, load it, save it and then
 * read the raw text again. A parameterised fixture turns the store path into FIFOs, folders,
 * sockets, links and oversized files to check that only a regular file is read or written.
 * Lower-level tests drive SettingsFile directly to check the text format's escaping, reading and
 * merging.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "comboitems.h"
#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/systemfolders.h"
#include "shell/histories.h"
#include "platform/scriptedui.h"
#include "shell/frmmain.h"
#include "app/settingsfile.h"
#include "shell/settingscombos.h"
#include "support/casename.h"
#include "support/fsfixture.h"
#include "support/tempdir.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using testing_support::TempTree;

namespace {

// Returns the user's history rows: the first HistoryCount entries of the box, which sit ahead of
// the separator and the preset rows. An empty store gives only the separator and presets, so the
// result is then empty.
QStringList historyOf(const QComboBox& box)
{
    return items(box).mid(0, HistoryCount(box));
}

class Settings : public ::testing::Test {
protected:
    // Every test works inside tree, so a tree that could not be made stops the test before ini is
    // used.
    void SetUp() override
    {
        ASSERT_TRUE(tree.isValid());
        ini = tree.abs("Varnelo.ini");
    }

    // Pairs the two things a load hands back, so tests can unpack them with a structured binding.
    struct Loaded {
        UserOptions options;
        DontShowFlags flags;
    };
    // Loads a fresh pair of combos from the store at ini; returns the options and the
    // don't-show flags read.
    Loaded load(QComboBox& path, QComboBox& ext)
    {
        SettingsStore store(ini);
        // The same presets object goes to every load, so tests can compare the boxes' preset rows
        // with it.
        LoadSettings(store, path, ext, presets);
        return {store.options(), store.dontShow()};
    }

    // The text the store at ini holds for an Options key.
    QString stored(const char* key) const
    {
        // Opens a new store on each call, so it shows what the last save left in the file, not
        // what an open store holds in memory.
        return SettingsStore(ini).value(SettingsStore::secOptions, QString::fromLatin1(key));
    }

    // Holds every file the tests make; ini is its Varnelo.ini.
    TempTree tree;
    QString ini;
    HistoryPresets presets;
};

} // namespace

TEST_F(Settings, ProgramStoreIsVarneloIni)
{
    // A store made without a path uses the program's own file, whose path must end in
    // Varnelo/Varnelo.ini and must not contain Unknown.
    SettingsStore store;
    EXPECT_TRUE(store.fileName().endsWith("/Varnelo/Varnelo.ini"))
        << store.fileName().toStdString();
    EXPECT_FALSE(store.fileName().contains("Unknown"));
}

TEST_F(Settings, EmptyStoreGivesDefaults)
{
    QComboBox path, ext;
    // One second of slack lets lastUpdateCheck, which a load of an empty store sets to the current
    // time, compare at or after this even across a second boundary.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const auto [l, f] = load(path, ext);

    // With no history the box holds only the separator followed by the preset descriptions; the
    // presets' paths are kept apart in PathArr.
    EXPECT_EQ(items(path), QStringList{HistorySeparator} + presets.PathDizArr);
    EXPECT_EQ(items(ext), QStringList{HistorySeparator} + presets.FileTypeDizArr);
    // The folders a Linux desktop has: no favourites, no "My".
    EXPECT_EQ(presets.PathDizArr, (QStringList{"Documents", "Desktop"}));
    EXPECT_EQ(presets.PathArr, (QStringList{platform::specialFolderPath(platform::sfDocuments),
                                            platform::specialFolderPath(platform::sfDesktop)}));
    // Five file-type presets, the last of which matches every file.
    EXPECT_EQ(presets.FileTypeDizArr.size(), 5);
    EXPECT_EQ(presets.FileTypeArr.value(4), "*.*");

    EXPECT_TRUE(l.showTipsAtStartup);
    EXPECT_TRUE(l.tooltips);
    EXPECT_TRUE(l.sameNameWithExtension);
    EXPECT_FALSE(l.duplicatesSameName);
    EXPECT_TRUE(l.duplicatesByContent);
    EXPECT_EQ(l.comparison, ContentComparison::Exact);
    EXPECT_TRUE(l.preview);
    for (int v : {f.DontShowWarmProtWin, f.DontShowWarmExcludedWin, f.DontShowTipOrgNDup,
                  f.DontShowTipOrgNDupSM, f.DontShowTipSmartMark, f.DontShowSrchPersonal,
                  f.DontShowTipLongSrch, f.DontShowTooManyFiles})
        EXPECT_EQ(v, 0);
    // An empty store leaves the minimum size blank and fills the editor with the platform's
    // default.
    EXPECT_EQ(l.minFileSize, "");
    EXPECT_EQ(l.defaultEditor, platform::defaultEditor());
    EXPECT_FALSE(l.defaultEditor.isEmpty());
    EXPECT_GE(l.lastUpdateCheck, before);
    EXPECT_LE(l.lastUpdateCheck, QDateTime::currentDateTime());

    // Saved unchanged, the defaults are stored as their numbers.
    {
        // The block ends the store's life, so stored reads the saved file through a new store.
        SettingsStore store(ini);
        LoadSettings(store, path, ext, presets);
        // true is the preview check box's state; RoundTrip passes false, and Preview is then
        // stored as 0 whatever the option says.
        ASSERT_TRUE(SaveSettings(store, path, ext, true));
    }
    // Defaults become these texts. NoTooltips is the inverse of tooltips, so tooltips on stores 0,
    // and the Exact comparison stores ExactMatch 1 and FuzzyMatch 0.
    const std::pair<const char*, const char*> numbers[] = {
        {"Show Tips at Startup", "1"}, {"NoTooltips", "0"}, {"SameFileExtentsion", "1"},
        {"SameDupFileName", "0"}, {"SameDupFileCont", "1"}, {"SameDupExactMatch", "1"},
        {"SameDupFuzzyMatch", "0"}, {"Preview", "1"}};
    for (const auto& [key, number] : numbers)
        EXPECT_EQ(stored(key), number) << key;
}

TEST_F(Settings, GappedHistoryKeysCloseUpAndHigherKeysStay)
{
    {
        SettingsStore store(ini);
        // Keys 0, 2 and 5 leave gaps at 1, 3 and 4; load reads them in key order and closes the
        // gaps, giving three rows.
        store.setValue("PathHistory", "0", "/a/");
        store.setValue("PathHistory", "2", "/b/");
        store.setValue("PathHistory", "5", "/c/");
        store.setValue("PathHistory", "6", HistorySeparator); // a damaged entry is skipped
    }
    QComboBox path, ext;
    load(path, ext);
    EXPECT_EQ(historyOf(path), (QStringList{"/a/", "/b/", "/c/"}));
    // Three history rows, one separator and the two desktop presets.
    EXPECT_EQ(items(path).size(), 3 + 1 + 2);

    {
        SettingsStore store(ini);
        // The save renumbers the three rows as keys 0 to 2 and writes only those, so /b/ moves to
        // key 1 and /c/ to key 2.
        ASSERT_TRUE(SaveSettings(store, path, ext, true));
        EXPECT_EQ(store.value("PathHistory", "1"), "/b/");
        EXPECT_EQ(store.value("PathHistory", "2"), "/c/");
        EXPECT_EQ(store.value("PathHistory", "5"), "/c/"); // never deleted
    }
    QComboBox path2, ext2;
    load(path2, ext2);
    // Because key 5 was left in the file, the reload finds keys 0, 1, 2 and 5, and the history
    // grows to four rows with /c/ twice.
    EXPECT_EQ(historyOf(path2), (QStringList{"/a/", "/b/", "/c/", "/c/"}));
}

TEST_F(Settings, RoundTrip)
{
    QComboBox path, ext;
    load(path, ext);
    // Texts with commas, equals signs, semicolons, blanks and a non-ASCII letter check that
    // history values survive the file format.
    const QStringList folders{"/home/u/a, b/", "/srv/x=y/", "/tmp/ü;z/"};
    const QStringList types{"*.jpg;*.gif", "*.mp3, *.wav", "*.a", "*.b", "*.c", "*.d", "*.e"};
    // InsertTopItem puts each text at the top, so inserting from the last to the first leaves the
    // boxes in the order of the lists.
    for (int i = int(folders.size()) - 1; i >= 0; --i)
        InsertTopItem(path, folders[i]);
    for (int i = int(types.size()) - 1; i >= 0; --i)
        InsertTopItem(ext, types[i]);

    {
        SettingsStore store(ini);
        LoadOptions(store);
        UserOptions& l = store.options();
        l.lastUpdateCheck = QDateTime(QDate(2026, 3, 7), QTime(15, 30));
        l.showTipsAtStartup = false;
        l.tooltips = false;
        l.sameNameWithExtension = false;
        l.duplicatesSameName = true;
        l.duplicatesByContent = false;
        l.comparison = ContentComparison::Fuzzy;
        l.preview = true; // the check box decides what is stored
        l.minFileSize = "10";
        l.defaultEditor = "/usr/bin/my editor";
        store.dontShow().DontShowWarmProtWin = 1;
        store.dontShow().DontShowTipLongSrch = 1;
        store.dontShow().DontShowTooManyFiles = 1; // memory only
        // false is the preview state passed in, which is why Preview is stored as 0 below though
        // the option was set.
        ASSERT_TRUE(SaveSettings(store, path, ext, false));
        // Only the day is written, as a two-digit day, short month name and year, so the time of
        // day is dropped.
        EXPECT_EQ(store.value("Options", "LastUpdateCheck"), "07 Mar 2026");
        EXPECT_EQ(store.value("Options", "SameDupExactMatch"), "0");
        // A changed option that is on is written as -1 and one that is off as 0, unlike the 1 an
        // untouched default keeps.
        EXPECT_EQ(store.value("Options", "SameDupFuzzyMatch"), "-1");
        EXPECT_EQ(store.value("Options", "Preview"), "0");
        // Three folders take keys 0 to 2 and seven types take keys 0 to 6, so the key after the
        // last row is absent.
        EXPECT_FALSE(store.contains("PathHistory", "3"));
        EXPECT_TRUE(store.contains("ExtHistory", "6"));
        EXPECT_FALSE(store.contains("ExtHistory", "7"));
        EXPECT_FALSE(store.contains("Options", "DontShowTooManyFiles"));
    }
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    // The raw file must hold none of these texts, the preset name Desktop among them: only the
    // user's rows are saved.
    EXPECT_FALSE(raw.contains("____")) << raw.constData();
    EXPECT_FALSE(raw.contains("Photos")) << raw.constData();
    EXPECT_FALSE(raw.contains("Desktop")) << raw.constData();

    QComboBox path2, ext2;
    const auto [r, flags] = load(path2, ext2);
    EXPECT_EQ(historyOf(path2), folders);
    EXPECT_EQ(historyOf(ext2), types);
    // After the history come the separator and presets again, rebuilt at load rather than read
    // from the file.
    EXPECT_EQ(items(path2).mid(folders.size()), QStringList{HistorySeparator} + presets.PathDizArr);
    // The stored day reads back at midnight because the time was not written.
    EXPECT_EQ(r.lastUpdateCheck, QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    EXPECT_FALSE(r.showTipsAtStartup);
    EXPECT_FALSE(r.tooltips);
    EXPECT_FALSE(r.sameNameWithExtension);
    EXPECT_TRUE(r.duplicatesSameName);
    EXPECT_FALSE(r.duplicatesByContent);
    EXPECT_EQ(r.comparison, ContentComparison::Fuzzy);
    EXPECT_FALSE(r.preview);
    EXPECT_EQ(r.minFileSize, "10");
    EXPECT_EQ(r.defaultEditor, "/usr/bin/my editor");
    EXPECT_EQ(flags.DontShowWarmProtWin, 1);
    EXPECT_EQ(flags.DontShowTipLongSrch, 1);
    EXPECT_EQ(flags.DontShowTipSmartMark, 0);
    // DontShowTooManyFiles was set only in memory and not stored, so a new load sees 0.
    EXPECT_EQ(flags.DontShowTooManyFiles, 0);
}

// Each stored number is read the one way the program acts on it, and an option the user did not
// change is saved as the number the file held, also one written by hand.
TEST_F(Settings, StoredValuesAsReadAndSavedBack)
{
    using Reads = bool (*)(const UserOptions&);
    // Each reader picks the one option a key drives, so every case compares a single bool.
    const Reads tooltips = [](const UserOptions& o) { return o.tooltips; };
    const Reads fuzzy = [](const UserOptions& o) { return o.comparison == ContentComparison::Fuzzy; };
    const Reads tips = [](const UserOptions& o) { return o.showTipsAtStartup; };
    const Reads content = [](const UserOptions& o) { return o.duplicatesByContent; };
    const Reads extension = [](const UserOptions& o) { return o.sameNameWithExtension; };
    // key and stored are written into an otherwise empty store; on is what reads must return after
    // the load, and saved is the text the key holds after an unchanged save.
    struct Case {
        const char* key;
        const char* stored;
        Reads reads;
        bool on;
        const char* saved;
    };
    // A value that is not a number leaves the number at its start value, not at the default.
    const Case cases[] = {
        {"NoTooltips", "1", tooltips, false, "1"},
        {"NoTooltips", "-1", tooltips, true, "-1"},
        {"NoTooltips", "2", tooltips, true, "2"},
        {"NoTooltips", "yes", tooltips, true, "0"},
        {"NoTooltips", " 1 ", tooltips, false, "1"},
        {"SameDupFuzzyMatch", "-1", fuzzy, true, "-1"},
        {"SameDupFuzzyMatch", "3", fuzzy, false, "3"},
        {"SameDupExactMatch", "-1", fuzzy, false, "-1"},
        {"SameDupExactMatch", "7", fuzzy, false, "7"},
        {"Show Tips at Startup", "x", tips, false, "0"},
        {"Show Tips at Startup", "0", tips, false, "0"},
        {"Show Tips at Startup", "5", tips, false, "5"},
        {"SameDupFileCont", "-2", content, true, "-2"},
        {"SameFileExtentsion", "9", extension, false, "9"},
    };
    // Worked through the table: NoTooltips=2 is not 1, so tooltips stay on and the unchanged save
    // writes 2 back. NoTooltips=yes is not a number, so the number stays 0, tooltips are on and
    // the save writes 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        // Removing the file gives each case an empty store, so no key from an earlier case leaks
        // in.
        QFile::remove(ini);
        {
            SettingsStore store(ini);
            store.setValue("Options", c.key, c.stored);
        }
        QComboBox path, ext;
        {
            SettingsStore store(ini);
            LoadSettings(store, path, ext, presets);
            EXPECT_EQ(c.reads(store.options()), c.on);
            ASSERT_TRUE(SaveSettings(store, path, ext, true));
        }
        EXPECT_EQ(stored(c.key), c.saved);
    }

    // The don't-show flags are read the same way into the store's own flags.
    struct FlagCase {
        const char* key;
        const char* stored;
        // A pointer to member picks which field of the loaded DontShowFlags a case checks.
        int DontShowFlags::*var;
        int expected;
    };
    const FlagCase flagCases[] = {
        {"DontShowTipOrgNDup", "1", &DontShowFlags::DontShowTipOrgNDup, 1},
        {"DontShowTipOrgNDup", "yes", &DontShowFlags::DontShowTipOrgNDup, 0},
        {"DontShowSrchPersonal", " -1 ", &DontShowFlags::DontShowSrchPersonal, -1},
        {"DontShowTooManyFiles", "1", &DontShowFlags::DontShowTooManyFiles, 0}, // never read
    };
    // Blanks around a number are ignored, a non-number reads 0, and DontShowTooManyFiles stays 0
    // even when the file sets it.
    for (const FlagCase& c : flagCases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        QFile::remove(ini);
        {
            SettingsStore store(ini);
            store.setValue("Options", c.key, c.stored);
        }
        QComboBox path, ext;
        EXPECT_EQ(load(path, ext).flags.*c.var, c.expected);
    }
}

// A file written by hand, with numbers the options dialog never writes, is saved back byte for
// byte when nothing was changed, and only the changed option's value differs when one was.
TEST_F(Settings, AnUnchangedSaveKeepsTheFileByteForByte)
{
    // The comment line, the %20-escaped key and numbers such as 2, 3, 5 and -2 must all come back
    // unchanged.
    const QByteArray handWritten =
        "; my own notes\n"
        "[Options]\n"
        "LastUpdateCheck=16 Dec 2026\n"
        "Show%20Tips%20at%20Startup=0\n"
        "NoTooltips=2\n"
        "SameFileExtentsion=-1\n"
        "SameDupFileName=3\n"
        "SameDupFileCont=-1\n"
        "SameDupExactMatch=5\n"
        "SameDupFuzzyMatch=-2\n"
        "Preview=1\n"
        "MinFileSize=12 KB\n"
        "DefaultEditor=/opt/my ed\n"
        "DontShowWarmProtWin=1\n"
        "DontShowWarmExcludedWin=0\n"
        "DontShowTipOrgNDup=7\n"
        "DontShowTipOrgNDupSM=0\n"
        "DontShowTipSmartMark=0\n"
        "DontShowSrchPersonal=-1\n"
        "DontShowTipLongSrch=0\n"
        "[PathHistory]\n"
        "0=/data/\n";
    // Two passes: one saves with no change, the other switches tooltips off.
    for (const bool changeOne : {false, true}) {
        SCOPED_TRACE(changeOne);
        QFile f(ini);
        // Truncate rewrites the hand-written file afresh for each pass, undoing the previous
        // pass's save.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(handWritten);
        f.close();
        {
            SettingsStore store(ini);
            QComboBox path, ext;
            LoadSettings(store, path, ext, presets);
            if (changeOne)
                store.options().tooltips = false; // the options dialog's "No tool tips"
            ASSERT_TRUE(SaveSettings(store, path, ext, true));
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray expected = handWritten;
        if (changeOne)
            expected.replace("NoTooltips=2", "NoTooltips=1");
        EXPECT_EQ(f.readAll(), expected);
        f.close();
    }
}

TEST_F(Settings, LastUpdateCheckText)
{
    struct Case {
        const char* stored;
        QDateTime expected;
    };
    // A text that is not a date in this day, month, year form, or an empty one, reads as
    // ZeroDate().
    const Case cases[] = {
        {"16 Dec 2026", QDateTime(QDate(2026, 12, 16), QTime(0, 0))},
        {"01 Jan 2000", QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
        {"not a date", ZeroDate()},
        {"", ZeroDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QFile::remove(ini);
        {
            SettingsStore store(ini);
            store.setValue("Options", "LastUpdateCheck", c.stored);
        }
        QComboBox path, ext;
        EXPECT_EQ(load(path, ext).options.lastUpdateCheck, c.expected);
    }
    // ZeroDate must lie in the past, more than 45 and fewer than 100000 days before now.
    EXPECT_LT(ZeroDate().daysTo(QDateTime::currentDateTime()), 100000);
    EXPECT_GT(ZeroDate().daysTo(QDateTime::currentDateTime()), 45);
}

TEST_F(Settings, UnwritableStoreReportsFailure)
{
    // The store's folder cannot be made: a file stands where it should be.
    const QString blocker = tree.write("blocker", "x");
    QComboBox path, ext;
    load(path, ext);
    // The store's folder would be blocker, which is a regular file, so the save cannot create it
    // and SaveSettings must return false.
    SettingsStore store(blocker + "/Varnelo.ini");
    EXPECT_FALSE(SaveSettings(store, path, ext, true));
}

// ---- A store file that is not a regular file -----------------------------------------------------

namespace {

// Each kind makes ini something other than a plain regular file, except LinkToFile, the one case
// the store must use.
enum class StoreKind { Fifo, Folder, LinkToFifo, Socket, LinkToDevice, LinkToNothing, TooLarge, LinkToFile };

struct StoreCase {
    const char* name;
    StoreKind kind;
    const char* reason; // part of the line that says why; "" when the file is used
};
// Lets GoogleTest print a case through the shared helper when it shows a parameter.
void PrintTo(const StoreCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

// What a path is, as lstat and stat see it, and what a regular file behind it holds.
struct PathState {
    // lmode describes the path itself, from lstat, and mode describes what it resolves to, from
    // stat. Each stays 0 when its call fails, so a dangling link has lmode set and mode 0.
    mode_t lmode = 0, mode = 0;
    QByteArray content;
    // Defaulted equality compares both modes and the content, so any change of kind, target or
    // bytes makes two states differ.
    bool operator==(const PathState&) const = default;
};
PathState stateOf(const QString& path)
{
    PathState s;
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    if (::lstat(p.constData(), &st) == 0)
        s.lmode = st.st_mode;
    if (::stat(p.constData(), &st) == 0)
        s.mode = st.st_mode;
    // Only regular files under 1 MiB are opened, so taking the state of a FIFO or device cannot
    // block or read without end.
    if (S_ISREG(s.mode) && st.st_size < 1024 * 1024) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s.content = f.readAll();
    }
    return s;
}

class StoreFileTest : public Settings, public ::testing::WithParamInterface<StoreCase> {
protected:
    // Makes the store's path the kind of thing the case names; false when it cannot be made.
    bool make(StoreKind kind)
    {
        const QByteArray p = QFile::encodeName(ini);
        // Every link case points at target in the same tree; the test later checks that target is
        // left as it was.
        const QByteArray target = QFile::encodeName(tree.abs("target"));
        switch (kind) {
        case StoreKind::Fifo: return ::mkfifo(p.constData(), 0600) == 0;
        case StoreKind::Folder: return ::mkdir(p.constData(), 0700) == 0;
        case StoreKind::LinkToFifo:
            return ::mkfifo(target.constData(), 0600) == 0 && ::symlink(target.constData(), p.constData()) == 0;
        case StoreKind::Socket: {
            m_socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            // The path must fit sun_path with room for the terminating zero, which the
            // zero-initialised addr already holds.
            if (m_socket < 0 || std::size_t(p.size()) >= sizeof addr.sun_path)
                return false;
            std::memcpy(addr.sun_path, p.constData(), std::size_t(p.size()));
            // The bound socket stays open in m_socket until TearDown, so the path remains a live
            // socket during the test.
            return ::bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        }
        case StoreKind::LinkToDevice: return ::symlink("/dev/null", p.constData()) == 0;
        case StoreKind::LinkToNothing: return ::symlink(target.constData(), p.constData()) == 0;
        case StoreKind::TooLarge: {
            // A sparse file: large, but nothing is written.
            QFile f(ini);
            // Valid text is written first, so the only thing wrong with the file is its size, one
            // byte over kMaxStoreFileSize.
            return f.open(QIODevice::WriteOnly) && f.write("[Options]\nNoTooltips=1\n") > 0
                && f.resize(kMaxStoreFileSize + 1);
        }
        case StoreKind::LinkToFile:
            // The target holds a section the program does not handle, which a save through the
            // link must keep.
            tree.write("target", "[Options]\nNoTooltips=1\nMinFileSize=12\n[Other]\nkept=as written, by hand\n");
            return ::symlink(target.constData(), p.constData()) == 0;
        }
        return false;
    }
    void TearDown() override
    {
        // Only the socket case opens a descriptor; -1 marks that none is open.
        if (m_socket >= 0)
            ::close(m_socket);
        Settings::TearDown();
    }
    int m_socket = -1;
};

} // namespace

// The store is read only when it is a regular file (or a link to one); anything else is never
// opened or waited on: the defaults are used, one box says why, and the save leaves it as it is.
TEST_P(StoreFileTest, OnlyARegularFileIsReadAndWritten)
{
    const StoreCase& c = GetParam();
    // errno explains a failed mkfifo, mkdir, socket, bind or symlink.
    ASSERT_TRUE(make(c.kind)) << std::strerror(errno);
    // The path and the link target are recorded before the store opens, so the test can later show
    // that neither was touched.
    const PathState before = stateOf(ini);
    const PathState targetBefore = stateOf(tree.abs("target"));
    platform::ScriptedUi ui;
    // Prompts go to the scripted UI while guard lives, so boxes can be counted instead of shown.
    platform::UiGuard guard(&ui);
    {
        SettingsStore store(ini);
        // An empty reason means the file is used and no problem may be reported; any other reason
        // must appear in the problem text.
        EXPECT_EQ(store.problem().isEmpty(), !*c.reason);
        EXPECT_TRUE(store.problem().contains(QLatin1String(c.reason))) << store.problem().toStdString();
        QComboBox path, ext;
        LoadSettings(store, path, ext, presets);
        InsertTopItem(path, "/new/folder/");
        const bool used = c.kind == StoreKind::LinkToFile;
        // The linked file sets NoTooltips=1 and MinFileSize=12, so only a used store turns
        // tooltips off and has a minimum size; every other case keeps the defaults.
        EXPECT_EQ(store.options().tooltips, !used);
        EXPECT_EQ(store.options().minFileSize, used ? "12" : "");
        EXPECT_TRUE(store.options().showTipsAtStartup);
        // A refused store shows one box, naming both the path and the reason; a used store shows
        // none.
        ASSERT_EQ(ui.count(), used ? 0 : 1);
        if (!used) {
            EXPECT_TRUE(ui.prompts()[0].text.contains(ini)) << ui.prompts()[0].text.toStdString();
            EXPECT_TRUE(ui.prompts()[0].text.contains(QLatin1String(c.reason))) << ui.prompts()[0].text.toStdString();
        }
        // The save succeeds only when the store is used; a refused store reports failure.
        EXPECT_EQ(SaveSettings(store, path, ext, true), used);
    }
    if (c.kind != StoreKind::LinkToFile) {
        // Mode, link kind and content of both paths must equal what they were before.
        EXPECT_EQ(stateOf(ini), before);
        EXPECT_EQ(stateOf(tree.abs("target")), targetBefore);
        return;
    }
    // Written through the link: the link stays, the hand-written section is kept.
    EXPECT_TRUE(S_ISLNK(stateOf(ini).lmode));
    const QByteArray written = stateOf(tree.abs("target")).content;
    // The history row added before the save reaches target under key 0, beside the untouched
    // [Other] section.
    EXPECT_TRUE(written.contains("0=/new/folder/")) << written.constData();
    EXPECT_TRUE(written.contains("[Other]\nkept=as written, by hand\n")) << written.constData();
}

// CaseName names each instance after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreFileTest,
    ::testing::Values(StoreCase{"fifo", StoreKind::Fifo, "it is a FIFO"},
                      StoreCase{"folder", StoreKind::Folder, "it is a folder"},
                      StoreCase{"link to a fifo", StoreKind::LinkToFifo, "a symbolic link to a FIFO"},
                      StoreCase{"socket", StoreKind::Socket, "it is a socket"},
                      StoreCase{"link to a device", StoreKind::LinkToDevice, "a symbolic link to a character device"},
                      StoreCase{"link to nothing", StoreKind::LinkToNothing, "a file that does not exist"},
                      StoreCase{"too large", StoreKind::TooLarge, "too large"},
                      StoreCase{"link to a regular file", StoreKind::LinkToFile, ""}),
    testing_support::CaseName());

// A store the user cannot read (as an unprivileged user, in a child): the defaults, one box, and
// the file is not written over at exit.
TEST_F(Settings, AnUnreadableStoreIsLeftAsItIs)
{
    // The file would give NoTooltips=1 if read, so any value the child finds means it was read.
    const QByteArray old = "[Options]\nNoTooltips=1\n";
    tree.write("Varnelo.ini", old);
    // Mode 0600 keeps every other user, the unprivileged one included, from reading it.
    ASSERT_TRUE(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // nobody may go through the folder and write in it, but not read the file.
    ASSERT_EQ(::chmod(QFile::encodeName(tree.path()).constData(), 0777), 0);
    // The check runs in a child that drops to an unprivileged user, so the parent keeps its
    // rights. The child returns a list of faults, empty when all is well, or a SKIP text.
    const testing_support::ChildResult r = testing_support::runInChild([&]() -> QString {
        if (!testing_support::becomeNobody())
            return QStringLiteral("SKIP: cannot become an unprivileged user");
        QStringList faults;
        SettingsStore store(ini);
        if (!store.problem().contains(QLatin1String("Permission denied")))
            faults << QStringLiteral("problem: ") + store.problem();
        if (store.contains(QStringLiteral("Options"), QStringLiteral("NoTooltips")))
            faults << QStringLiteral("a value was read");
        store.setValue(QStringLiteral("Options"), QStringLiteral("NoTooltips"), QStringLiteral("0"));
        // sync must fail: a store that could not be read is not written over, even with a pending
        // value.
        if (store.sync())
            faults << QStringLiteral("the file was written");
        return faults.join(QStringLiteral("; "));
    });
    // When the child cannot drop privileges, it reports a skip rather than a failure.
    if (r.kind == testing_support::ChildResult::Skipped)
        GTEST_SKIP() << r.text.toStdString();
    EXPECT_EQ(r.kind, testing_support::ChildResult::Ok) << r.text.toStdString();
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    QDir dir(tree.path());
    // The folder may hold only the store, with no temporary or backup file left from a refused
    // write.
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Varnelo.ini"});
}

// ---- The file's text ----------------------------------------------------------------------------

// Every text comes back as it was written, also those the file must escape or quote.
TEST(SettingsFileText, ValuesRoundTrip)
{
    // Texts with outer blanks, separators, quotes, backslashes, line breaks, control characters,
    // leading at signs, non-ASCII letters and a trailing backslash, each of which the written text
    // must escape or quote to read back unchanged.
    const QString texts[] = {
        "", "plain", " outer blanks ", "a,b", "x=y;z", "\"quoted\"", "back\\slash", "line\nbreak\r\n",
        QString(QChar(u'\0')) + "3f", QString(QChar(u'\x01')) + "a", "@starts with at", "@@two", "@Invalid()",
        "tab\tand\x7f", QString::fromUtf8("\xc3\xa9t\xc3\xa9 \xe7\xb7\xa8 \xf0\x9f\x98\x80"), "trailing\\",
    };
    for (const QString& t : texts) {
        SCOPED_TRACE(t.toStdString());
        SettingsFile f;
        // The key has blanks and a slash, so key escaping is tested together with the value.
        f.setValue("Options", "Key with blanks/and slash", t);
        // Parsing the written bytes into a new SettingsFile checks the text itself, not the first
        // object's memory.
        SettingsFile back(f.bytes());
        QString read;
        ASSERT_TRUE(back.value("Options", "Key with blanks/and slash", read)) << f.bytes().constData();
        EXPECT_EQ(read, t) << f.bytes().constData();
    }
}

// Files as the earlier versions of the store wrote them, and as people write them by hand.
TEST(SettingsFileText, ReadsWhatEarlierVersionsAndPeopleWrote)
{
    // One file holds a byte-order mark, CRLF line ends, a comment, escaped keys, a quoted value
    // with a comma, a padded number, @-prefixed values, a repeated key and a reopened section.
    const SettingsFile f(QByteArray("\xEF\xBB\xBF; a comment\r\n[Options]\r\nShow%20Tips%20at%20Startup=0\r\n"
                                    "DefaultEditor=\"/opt/a, b/ed\"\r\nMinFileSize=  7  \r\nText=@@at\r\n"
                                    "Gone=@Invalid()\r\nHand=/x;y#z=w\r\nTwice=first\r\n[PathHistory]\r\n"
                                    "0=/a/\r\n[Options]\r\nTwice=second\r\n%U00E9t%E9=accent\r\n"));
    const struct {
        const char* section;
        QString key;
        bool present;
        QString value;
    } cases[] = {
        {"Options", "Show Tips at Startup", true, "0"},
        {"Options", "DefaultEditor", true, "/opt/a, b/ed"},
        {"Options", "MinFileSize", true, "7"},
        {"Options", "Text", true, "@at"},
        {"Options", "Gone", false, ""},
        {"Options", "Hand", true, "/x;y#z=w"},
        {"Options", "Twice", true, "second"},
        {"Options", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), true, "accent"},
        {"PathHistory", "0", true, "/a/"},
        {"Options", "0", false, ""},
    };
    // Expected readings: the quotes are removed, blanks around 7 are trimmed, @@ reads as one @,
    // and an @Invalid() value counts as absent. A semicolon, # and = inside a value are kept, the
    // later Twice wins across the reopened section, and key 0 belongs only to PathHistory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        QString v;
        EXPECT_EQ(f.value(c.section, c.key, v), c.present);
        if (c.present) {
            EXPECT_EQ(v, c.value);
        }
    }
}

// A save writes the changes over what the file holds at that moment: what another run saved
// meanwhile, comments and values the program never touched stay as they were.
TEST_F(Settings, ASaveKeepsWhatItDidNotChange)
{
    // This is the file as the store first sees it; the store then changes one key, adds a section
    // and removes [Unknown] without saving.
    tree.write("Varnelo.ini", "; kept comment\n[Options]\nDefaultEditor=/opt/a, b/ed\nNoTooltips=1\n\n"
                              "[Unknown]\nx=1\n");
    SettingsStore store(ini);
    store.setValue("Options", "NoTooltips", "0");
    store.setValue("PathHistory", "0", "/mine/");
    store.removeSection("Unknown");
    // Another run saves in between.
    tree.write("Varnelo.ini", "; kept comment\n[Options]\nDefaultEditor=/opt/a, b/ed\nNoTooltips=1\n"
                              "SameDupFileName=1\n\n[Unknown]\nx=1\n");
    // sync merges the pending changes into the file as it is now. The other run's
    // SameDupFileName=1, the comment and the blank line stay, [Unknown] goes, and [PathHistory] is
    // appended at the end.
    ASSERT_TRUE(store.sync());
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("; kept comment\n[Options]\nDefaultEditor=/opt/a, b/ed\nNoTooltips=0\n"
                                      "SameDupFileName=1\n\n[PathHistory]\n0=/mine/\n"));
    // After sync the store also holds the values the other run wrote.
    EXPECT_EQ(store.value("Options", "SameDupFileName"), "1");
    // Nothing pending: nothing is written.
    tree.write("Varnelo.ini", "[Options]\nNoTooltips=1\n");
    // With nothing pending, sync succeeds without writing, so the file written in between is left
    // as it is.
    EXPECT_TRUE(store.sync());
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Options]\nNoTooltips=1\n"));
}

// The window starts over a store that is a FIFO (it waited for a writer before), tells the user
// once, and leaves the FIFO as it is when it closes.
TEST_F(Settings, TheWindowStartsOverAFifoStoreAndLeavesItAsItIs)
{
    // The store path is a FIFO before the window is made.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    platform::ScriptedUi ui;
    platform::UiGuard guard(&ui);
    {
        // The window takes ownership of a store over that FIFO, and Form_Load must still show the
        // window.
        frmMain w(nullptr, std::make_unique<SettingsStore>(ini));
        w.Form_Load();
        EXPECT_TRUE(w.isVisible());
        int told = 0;
        for (const auto& p : ui.prompts())
            told += p.text.contains(ini) && p.text.contains(QLatin1String("FIFO")) ? 1 : 0;
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(w.Store().options().duplicatesByContent); // the defaults
        w.close();
    }
    struct stat st {};
    // lstat sees the path itself, so a FIFO replaced by a regular file or a link would fail here.
    ASSERT_EQ(::lstat(QFile::encodeName(ini).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
