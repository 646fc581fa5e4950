#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>

#include "comboitems.h"
#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/systemfolders.h"
#include "shell/histories.h"
#include "shell/settingsstore.h"
#include "support/tempdir.h"

using testing_support::TempTree;

namespace {

QStringList historyOf(const QComboBox& box)
{
    return items(box).mid(0, HistoryCount(box));
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetLib();
        ASSERT_TRUE(tree.isValid());
        ini = tree.abs("Varnelo.ini");
    }
    void TearDown() override { resetLib(); }

    // Loads a fresh pair of combos from the store at ini.
    void load(QComboBox& path, QComboBox& ext)
    {
        SettingsStore store(ini);
        LoadSettings(store, path, ext, presets);
    }

    TempTree tree;
    QString ini;
    HistoryPresets presets;
};

} // namespace

TEST_F(Settings, ProgramStoreIsVarneloIni)
{
    SettingsStore store;
    EXPECT_TRUE(store.fileName().endsWith("/Varnelo/Varnelo.ini"))
        << store.fileName().toStdString();
    EXPECT_FALSE(store.fileName().contains("Unknown"));
}

TEST_F(Settings, EmptyStoreGivesDefaults)
{
    QComboBox path, ext;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    load(path, ext);

    EXPECT_EQ(items(path), QStringList{HistorySeparator} + presets.PathDizArr);
    EXPECT_EQ(items(ext), QStringList{HistorySeparator} + presets.FileTypeDizArr);
    // The folders a Linux desktop has: no favourites, no "My".
    EXPECT_EQ(presets.PathDizArr, (QStringList{"Documents", "Desktop"}));
    EXPECT_EQ(presets.PathArr, (QStringList{platform::specialFolderPath(platform::sfDocuments),
                                            platform::specialFolderPath(platform::sfDesktop)}));
    EXPECT_EQ(presets.FileTypeDizArr.size(), 5);
    EXPECT_EQ(presets.FileTypeArr.value(4), "*.*");

    const LibState& l = lib();
    EXPECT_EQ(l.ShowTipsAtStartup, 1);
    EXPECT_EQ(l.SameFileExtentsion, 1);
    EXPECT_EQ(l.SameDupFileCont, 1);
    EXPECT_EQ(l.SameDupExactMatch, 1);
    EXPECT_EQ(l.Preview, 1);
    for (int v : {l.NoTooltips, l.SameDupFileName, l.SameDupFuzzyMatch, l.DontShowWarmProtWin,
                  l.DontShowWarmExcludedWin, l.DontShowTipOrgNDup, l.DontShowTipOrgNDupSM,
                  l.DontShowTipSmartMark, l.DontShowSrchPersonal, l.DontShowTipLongSrch})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(l.MinFileSize, "");
    EXPECT_EQ(l.DefaultEditor, platform::defaultEditor());
    EXPECT_FALSE(l.DefaultEditor.isEmpty());
    EXPECT_GE(l.LastUpdateCheck, before);
    EXPECT_LE(l.LastUpdateCheck, QDateTime::currentDateTime());
}

TEST_F(Settings, GappedHistoryKeysCloseUpAndHigherKeysStay)
{
    {
        SettingsStore store(ini);
        store.setValue("PathHistory", "0", "/a/");
        store.setValue("PathHistory", "2", "/b/");
        store.setValue("PathHistory", "5", "/c/");
        store.setValue("PathHistory", "6", HistorySeparator); // a damaged entry is skipped
    }
    QComboBox path, ext;
    load(path, ext);
    EXPECT_EQ(historyOf(path), (QStringList{"/a/", "/b/", "/c/"}));
    EXPECT_EQ(items(path).size(), 3 + 1 + 2);

    {
        SettingsStore store(ini);
        ASSERT_TRUE(SaveSettings(store, path, ext, true));
        EXPECT_EQ(store.value("PathHistory", "1"), "/b/");
        EXPECT_EQ(store.value("PathHistory", "2"), "/c/");
        EXPECT_EQ(store.value("PathHistory", "5"), "/c/"); // never deleted
    }
    QComboBox path2, ext2;
    load(path2, ext2);
    EXPECT_EQ(historyOf(path2), (QStringList{"/a/", "/b/", "/c/", "/c/"}));
}

TEST_F(Settings, RoundTrip)
{
    QComboBox path, ext;
    load(path, ext);
    const QStringList folders{"/home/u/a, b/", "/srv/x=y/", "/tmp/ü;z/"};
    const QStringList types{"*.jpg;*.gif", "*.mp3, *.wav", "*.a", "*.b", "*.c", "*.d", "*.e"};
    for (int i = int(folders.size()) - 1; i >= 0; --i)
        InsertTopItem(path, folders[i]);
    for (int i = int(types.size()) - 1; i >= 0; --i)
        InsertTopItem(ext, types[i]);

    LibState& l = lib();
    l.LastUpdateCheck = QDateTime(QDate(2026, 3, 7), QTime(15, 30));
    l.ShowTipsAtStartup = 0;
    l.NoTooltips = 1;
    l.SameFileExtentsion = 0;
    l.SameDupFileName = 1;
    l.SameDupFileCont = 0;
    l.SameDupExactMatch = 0;
    l.SameDupFuzzyMatch = -1;
    l.Preview = 1; // the check box decides what is stored
    l.MinFileSize = "10";
    l.DefaultEditor = "/usr/bin/my editor";
    l.DontShowWarmProtWin = 1;
    l.DontShowTipLongSrch = 1;
    l.DontShowTooManyFiles = 1; // memory only
    {
        SettingsStore store(ini);
        ASSERT_TRUE(SaveSettings(store, path, ext, false));
        EXPECT_EQ(store.value("Options", "LastUpdateCheck"), "07 Mar 2026");
        EXPECT_EQ(store.value("Options", "SameDupFuzzyMatch"), "-1");
        EXPECT_FALSE(store.contains("PathHistory", "3"));
        EXPECT_TRUE(store.contains("ExtHistory", "6"));
        EXPECT_FALSE(store.contains("ExtHistory", "7"));
        EXPECT_FALSE(store.contains("Options", "DontShowTooManyFiles"));
    }
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_FALSE(raw.contains("____")) << raw.constData();
    EXPECT_FALSE(raw.contains("Photos")) << raw.constData();
    EXPECT_FALSE(raw.contains("Desktop")) << raw.constData();

    resetLib();
    QComboBox path2, ext2;
    load(path2, ext2);
    EXPECT_EQ(historyOf(path2), folders);
    EXPECT_EQ(historyOf(ext2), types);
    EXPECT_EQ(items(path2).mid(folders.size()), QStringList{HistorySeparator} + presets.PathDizArr);
    const LibState& r = lib();
    EXPECT_EQ(r.LastUpdateCheck, QDateTime(QDate(2026, 3, 7), QTime(0, 0)));
    EXPECT_EQ(r.ShowTipsAtStartup, 0);
    EXPECT_EQ(r.NoTooltips, 1);
    EXPECT_EQ(r.SameFileExtentsion, 0);
    EXPECT_EQ(r.SameDupFileName, 1);
    EXPECT_EQ(r.SameDupFileCont, 0);
    EXPECT_EQ(r.SameDupExactMatch, 0);
    EXPECT_EQ(r.SameDupFuzzyMatch, -1);
    EXPECT_EQ(r.Preview, 0);
    EXPECT_EQ(r.MinFileSize, "10");
    EXPECT_EQ(r.DefaultEditor, "/usr/bin/my editor");
    EXPECT_EQ(r.DontShowWarmProtWin, 1);
    EXPECT_EQ(r.DontShowTipLongSrch, 1);
    EXPECT_EQ(r.DontShowTipSmartMark, 0);
    EXPECT_EQ(r.DontShowTooManyFiles, 0);
}

TEST_F(Settings, StoredValuesAsRead)
{
    struct Case {
        const char* key;
        const char* stored;
        int LibState::*var;
        int expected;
    };
    // A value that is not a number leaves the variable at its start value, not at the default.
    const Case cases[] = {
        {"NoTooltips", "1", &LibState::NoTooltips, 1},
        {"NoTooltips", "-1", &LibState::NoTooltips, -1},
        {"NoTooltips", "yes", &LibState::NoTooltips, 0},
        {"NoTooltips", " 1 ", &LibState::NoTooltips, 1},
        {"SameDupFuzzyMatch", "-1", &LibState::SameDupFuzzyMatch, -1},
        {"SameDupExactMatch", "-1", &LibState::SameDupExactMatch, -1},
        {"Show Tips at Startup", "x", &LibState::ShowTipsAtStartup, 0},
        {"Show Tips at Startup", "0", &LibState::ShowTipsAtStartup, 0},
        {"DontShowTipOrgNDup", "1", &LibState::DontShowTipOrgNDup, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        resetLib();
        QFile::remove(ini);
        {
            SettingsStore store(ini);
            store.setValue("Options", c.key, c.stored);
        }
        QComboBox path, ext;
        load(path, ext);
        EXPECT_EQ(lib().*c.var, c.expected);
    }
}

TEST_F(Settings, LastUpdateCheckText)
{
    struct Case {
        const char* stored;
        QDateTime expected;
    };
    const Case cases[] = {
        {"16 Dec 2026", QDateTime(QDate(2026, 12, 16), QTime(0, 0))},
        {"01 Jan 2000", QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
        {"not a date", ZeroDate()},
        {"", ZeroDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        resetLib();
        QFile::remove(ini);
        {
            SettingsStore store(ini);
            store.setValue("Options", "LastUpdateCheck", c.stored);
        }
        QComboBox path, ext;
        load(path, ext);
        EXPECT_EQ(lib().LastUpdateCheck, c.expected);
    }
    EXPECT_LT(ZeroDate().daysTo(QDateTime::currentDateTime()), 100000);
    EXPECT_GT(ZeroDate().daysTo(QDateTime::currentDateTime()), 45);
}

TEST_F(Settings, UnwritableStoreReportsFailure)
{
    // The store's folder cannot be made: a file stands where it should be.
    const QString blocker = tree.write("blocker", "x");
    QComboBox path, ext;
    load(path, ext);
    SettingsStore store(blocker + "/Varnelo.ini");
    EXPECT_FALSE(SaveSettings(store, path, ext, true));
}
