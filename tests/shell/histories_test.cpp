/*
 * Tests the history handling of editable combo boxes laid out as history entries, then a separator
 * item, then fixed preset descriptions. A helper builds real QComboBox widgets in that layout.
 * AddHistory, HistoryCount, ClearHistory and ComboPickPredef are then checked for where typed text
 * lands, how many history rows survive, whether the separator and presets stay whole, and what a
 * picked row puts into the edit field. The cap test shows that repeated adds leave 6 history
 * entries in the folder box and 4 in the file-type box.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "comboitems.h"
#include "shell/histories.h"

namespace {

// Folder-box preset descriptions, matched by index with kPathVal.
const QStringList kPathDiz{"My Documents", "Desktop", "My Favourites"};
// The empty third value is a preset with no folder; picking it leaves the edit field empty.
const QStringList kPathVal{"/home/u/Documents", "/home/u/Desktop", ""};
const QStringList kExtDiz{"Photos / Images", "Music / Songs", "Movie Clips", "Downloads",
                          "All Files"};
// File-type values matched by index with kExtDiz; the last preset maps to "*.*".
const QStringList kExtVal{"*.jpg;*.gif;*.bmp", "*.mp3;*.wav;*.rm;*.ra;*.mid",
                          "*.mpg;*.rm;*.avi;*.ram;*.mov;*.wmv;*.asf", "*.exe;*.zip", "*.*"};

// NoInsert stops the combo box from adding entries on Enter, so only AddHistory changes the list.
void fill(QComboBox& box, const QStringList& history, const QStringList& presets)
{
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    box.addItems(history);
    box.addItem(HistorySeparator);
    box.addItems(presets);
}

// For example, numbered("/p", 3) gives /p1, /p2, /p3.
QStringList numbered(const QString& stem, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << stem + QString::number(i);
    return out;
}

// One AddHistory scenario; expectedHistory lists only the rows above the separator.
struct AddCase {
    const char* name;
    QStringList history;
    bool pathBox;
    QString typed;
    QStringList expectedHistory;
};

} // namespace

TEST(Histories, AddHistoryKeepsSeparatorAndPresetsWhole)
{
    const QString sep = HistorySeparator;
    // The cases show the rules. Matching ignores case, but the typed spelling replaces the old
    // entry and moves to the top. A full box of 6+4 or 4+6 items drops its oldest entry, and a
    // longer loaded history keeps its length. Separator text adds nothing. A typed preset
    // description is stored as plain text, and empty text is pushed.
    const AddCase cases[] = {
        {"empty history", {}, true, "/data/", {"/data/"}},
        {"equal entry in another case moves up in the typed case", {"/a/", "/B/", "/c/"}, true,
         "/b/", {"/b/", "/a/", "/c/"}},
        {"equal newest entry stays single", {"/a/", "/b/"}, true, "/A/", {"/A/", "/b/"}},
        {"folder box full (6 + 4) drops the oldest", numbered("/p", 6), true, "/new/",
         QStringList{"/new/"} + numbered("/p", 5)},
        {"folder box with 5 grows to 10 in all", numbered("/p", 5), true, "/new/",
         QStringList{"/new/"} + numbered("/p", 5)},
        {"file-type box full (4 + 6) drops the oldest", numbered("*.x", 4), false, "*.new",
         QStringList{"*.new"} + numbered("*.x", 3)},
        {"file-type box with 3 grows", numbered("*.x", 3), false, "*.new",
         QStringList{"*.new"} + numbered("*.x", 3)},
        {"a longer loaded history keeps its length", numbered("/p", 10), true, "/new/",
         QStringList{"/new/"} + numbered("/p", 9)},
        {"equal entry found in a full box removes only that entry", numbered("/p", 6), true,
         "/P3", {"/P3", "/p1", "/p2", "/p4", "/p5", "/p6"}},
        {"separator text changes nothing", {"/a/"}, true, sep, {"/a/"}},
        {"preset description becomes a history entry", {"/a/"}, true, "desktop",
         {"desktop", "/a/"}},
        {"preset description in a full box", numbered("/p", 6), true, "Desktop",
         QStringList{"Desktop"} + numbered("/p", 5)},
        {"empty text is pushed like any other", {"/a/"}, true, "", {"", "/a/"}},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList& presets = c.pathBox ? kPathDiz : kExtDiz;
        QComboBox box;
        fill(box, c.history, presets);
        box.setEditText(c.typed);

        AddHistory(box);

        // The whole item list is compared, so the separator and every preset must follow the
        // history unchanged.
        EXPECT_EQ(items(box), c.expectedHistory + QStringList{sep} + presets);
        EXPECT_EQ(HistoryCount(box), c.expectedHistory.size());
        // The edit text stays as typed even after the rows have moved.
        EXPECT_EQ(box.currentText(), c.typed);
    }
}

TEST(Histories, RepeatedAddsSettleAtTheCap)
{
    QComboBox path, ext;
    fill(path, {}, kPathDiz);
    fill(ext, {}, kExtDiz);
    // Twenty adds settle at 6 folder entries and 4 file-type entries, newest first: /f19/ at row 0
    // down to /f14/ at row 5.
    for (int i = 0; i < 20; ++i) {
        path.setEditText(QStringLiteral("/f%1/").arg(i));
        AddHistory(path);
        ext.setEditText(QStringLiteral("*.e%1").arg(i));
        AddHistory(ext);
    }
    EXPECT_EQ(HistoryCount(path), 6);
    EXPECT_EQ(HistoryCount(ext), 4);
    EXPECT_EQ(path.itemText(0), "/f19/");
    EXPECT_EQ(path.itemText(5), "/f14/");

    // Only the history goes; the separator and the presets remain.
    ClearHistory(path);
    EXPECT_EQ(items(path), QStringList{HistorySeparator} + kPathDiz);
}

TEST(Histories, ComboPickPredef)
{
    struct PickCase {
        const char* name;
        bool pathBox;
        bool withPresets;
        int picked;
        QString expected;
    };
    // File-type box: h1, h2, separator, five descriptions; folder box: h1, h2, separator, three.
    const PickCase cases[] = {
        {"file-type description", false, true, 4, kExtVal[1]},
        {"last file-type description", false, true, 7, "*.*"},
        {"file-type separator", false, true, 2, ""},
        {"file-type history entry", false, true, 0, "h1"},
        {"folder description", true, true, 4, kPathVal[1]},
        {"folder without a special folder", true, true, 5, ""},
        {"folder history entry", true, true, 1, "h2"},
        {"box without presets: separator", false, false, 2, ""},
        {"box without presets: description text stays", false, false, 3, kExtDiz[0]},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        QComboBox box;
        fill(box, {"h1", "h2"}, c.pathBox ? kPathDiz : kExtDiz);
        // Qt's own pick first copies the item text into the edit field. ComboPickPredef then turns
        // a description into its value and a separator into empty text, and leaves history rows
        // alone. For example, in the file-type box rows 0 and 1 are history and row 2 is the
        // separator, so row 4 is the second description and gives kExtVal[1].
        box.setCurrentIndex(c.picked); // what the pick itself does
        // With empty lists only the separator is blanked; a description row keeps its own text.
        if (!c.withPresets)
            ComboPickPredef(box, c.picked, {}, {});
        else if (c.pathBox)
            ComboPickPredef(box, c.picked, kPathDiz, kPathVal);
        else
            ComboPickPredef(box, c.picked, kExtDiz, kExtVal);
        EXPECT_EQ(box.currentText(), c.expected);
    }
}

TEST(Histories, PresetStillPicksAfterItsDescriptionWasTyped)
{
    QComboBox ext;
    fill(ext, {"*.a"}, kExtDiz);
    // "downloads" matches the "Downloads" description only if case is ignored, yet it is stored as
    // a history entry.
    ext.setEditText(QStringLiteral("downloads"));
    AddHistory(ext);
    // The history entry "downloads" stays text; the real preset still gives its value.
    ext.setCurrentIndex(0);
    // Row 0 keeps its text instead of mapping to the preset value, so the mapping goes by row
    // position rather than by text.
    ComboPickPredef(ext, 0, kExtDiz, kExtVal);
    EXPECT_EQ(ext.currentText(), "downloads");
    // The second-to-last row is the "Downloads" preset, just before "All Files".
    const int preset = ext.count() - 2;
    ext.setCurrentIndex(preset);
    ComboPickPredef(ext, preset, kExtDiz, kExtVal);
    EXPECT_EQ(ext.currentText(), "*.exe;*.zip");
}
