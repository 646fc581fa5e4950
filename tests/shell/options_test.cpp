/*
 * Tests how stored option numbers become the options the program acts on, how the options dialog
 * shows and stores them, and how its minimum-size check behaves. The fixture gives every test a
 * scripted UI that records each prompt instead of showing it, a temporary folder and an ini path
 * in it. window() builds a main window over a store on that path and loads settings as the program
 * does. Pure tests call OptionsOf, StatesFromValues and CheckMinFileSize directly. Dialog tests
 * call Form_Load before any button handler, then check the store, the main window's widgets, and
 * the prompts counted by ui.
 */
#include <gtest/gtest.h>

#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "foundation/tooltip.h"
#include "platform/scriptedui.h"
#include "shell/frmmain.h"
#include "shell/frmoptions.h"
#include "shell/histories.h"
#include "app/optionvalues.h"
#include "shell/settingscombos.h"
#include "support/tempdir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace platform;
using optionvalues::CheckMinFileSize;
using optionvalues::OptionStates;
using optionvalues::StatesFromValues;

namespace {

// Members are built in declaration order, which the initializers need: guard takes the address of
// ui, and ini is computed from tmp, so each must follow what it uses.
class OptionsTest : public ::testing::Test {
protected:
    // A main window over a store in the temporary folder, with its settings loaded.
    std::unique_ptr<frmMain> window()
    {
        // The window owns a store opened on ini and has no parent widget, so destroying the
        // returned pointer tears down the window and its store.
        auto w = std::make_unique<frmMain>(nullptr, std::make_unique<SettingsStore>(ini));
        // Fills the store, the path and extension combo boxes and Presets from the file at ini, so
        // a window built after a save or a hand-written file shows what is on disk.
        LoadSettings(w->Store(), *w->PathWidgets().txtPath, *w->PathWidgets().txtExt, w->Presets);
        // The main tool tip object exists only when the loaded options have tool tips on; tests
        // that assert TooltipsOn right after window() rely on the stored value, or its default,
        // being on.
        if (w->Store().options().tooltips)
            w->InitTooltips();
        return w;
    }

    // The text the store at ini holds for an Options key.
    QString stored(const char* key) const
    {
        // Opens a fresh store on each call, so the result is what the file holds on disk, not what
        // a live store has cached; callers sync or save first.
        return SettingsStore(ini).value(SettingsStore::secOptions, QString::fromLatin1(key));
    }

    // Records every prompt, and answers the ones scripted by expectText; count() and prompts() are
    // read after each action.
    ScriptedUi ui;
    UiGuard guard{&ui};
    testing_support::TempTree tmp;
    QString ini = tmp.abs(QStringLiteral("Varnelo.ini"));
};

} // namespace

// Every reader takes the stored numbers the one way the options dialog shows them, also the
// numbers a hand-edited file holds.
TEST(OptionsOf, StoredNumbersReadTheOneWay)
{
    // Worked row: stored 2 gives one false and nonZero true, so tips at startup are off, tool tips
    // stay on, and content matching and preview are on.
    struct Case {
        int stored;
        bool one;     // options on exactly at 1 (tips, tool tips off, extensions, same name)
        bool nonZero; // options on at anything but 0 (content, preview)
        bool fuzzy;   // SameDupFuzzyMatch -1 only
    };
    const Case cases[] = {{0, false, false, false}, {1, true, true, false},
                          {-1, false, true, true}, {2, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        StoredOptions l;
        // Every option read as "on exactly at 1" gets the same number, so one row checks all four.
        l.ShowTipsAtStartup = l.NoTooltips = l.SameFileExtentsion = l.SameDupFileName = c.stored;
        l.SameDupFileCont = l.Preview = l.SameDupFuzzyMatch = c.stored;
        const UserOptions o = OptionsOf(l);
        EXPECT_EQ(o.showTipsAtStartup, c.one);
        // tooltips is the inverse of NoTooltips: only a stored 1 turns tool tips off, so 0, -1 and
        // 2 all leave them on.
        EXPECT_EQ(o.tooltips, !c.one);
        EXPECT_EQ(o.sameNameWithExtension, c.one);
        EXPECT_EQ(o.duplicatesSameName, c.one);
        EXPECT_EQ(o.duplicatesByContent, c.nonZero);
        EXPECT_EQ(o.preview, c.nonZero);
        // Only -1 selects fuzzy comparison; 1 and 2 in SameDupFuzzyMatch still mean exact.
        EXPECT_EQ(o.comparison == ContentComparison::Fuzzy, c.fuzzy);
    }
}

// Checks that the dialog's boxes follow the parsed options rather than the raw numbers, so the
// dialog never shows an option the search would ignore, or hides one it would use.
TEST_F(OptionsTest, ControlsShowWhatTheProgramActsOn)
{
    struct Case {
        int value;
        bool tickedWhenOneMeansOn;  // ShowTips, NoTooltips, SameFileExtentsion, SameDupFileName
        bool tickedWhenNotZero;     // SameDupFileCont
    };
    const Case cases[] = {{0, false, false}, {1, true, true}, {2, false, true}, {-1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        StoredOptions l;
        l.ShowTipsAtStartup = l.NoTooltips = l.SameFileExtentsion = l.SameDupFileName =
            l.SameDupFileCont = c.value;
        // The states are derived from OptionsOf, not from the stored numbers: a 2 leaves
        // loadTipsAtStartup unticked but ticks fileContent.
        const OptionStates s = StatesFromValues(OptionsOf(l));
        EXPECT_EQ(s.loadTipsAtStartup, c.tickedWhenOneMeansOn);
        EXPECT_EQ(s.noTooltips, c.tickedWhenOneMeansOn);
        EXPECT_EQ(s.sameFileExt, c.tickedWhenOneMeansOn);
        EXPECT_EQ(s.dupFilename, c.tickedWhenOneMeansOn);
        EXPECT_EQ(s.fileContent, c.tickedWhenNotZero);
    }
    // Fuzzy exactly when the search compares fuzzily (SameDupFuzzyMatch -1); never neither.
    const struct { int exact, fuzzy; bool shownFuzzy; } pairs[] = {
        {0, 0, false}, {-1, 1, false}, {1, 1, false}, {0, 1, false}, {1, 0, false},
        {-1, 0, false}, {0, -1, true}, {-1, -1, true}};
    // SameDupExactMatch does not decide the radio buttons: -1/1 and -1/0 still show exact, while
    // 0/-1 and -1/-1 show fuzzy.
    for (const auto& p : pairs) {
        SCOPED_TRACE(QString("%1/%2").arg(p.exact).arg(p.fuzzy).toStdString());
        StoredOptions l;
        l.SameDupExactMatch = p.exact;
        l.SameDupFuzzyMatch = p.fuzzy;
        EXPECT_EQ(StatesFromValues(OptionsOf(l)).fuzzy, p.shownFuzzy);
    }
}

// OK changes the options; the store writes an option that changed as 0 or 1 (the comparison as
// -1 for the chosen one), and keeps the number written by hand of one that did not.
TEST_F(OptionsTest, OkChangesTheOptionsAndTheStoreWritesWhatChanged)
{
    {
        // Written in its own scope, so this store is gone before the rounds below open the file.
        SettingsStore s(ini);
        const QString opt = SettingsStore::secOptions;
        // 5 means tips off, since only 1 is on; NoTooltips 2 means tool tips on; 7 means same
        // extension off; -1 means content matching on.
        s.setValue(opt, QStringLiteral("Show Tips at Startup"), QStringLiteral("5"));
        s.setValue(opt, QStringLiteral("NoTooltips"), QStringLiteral("2"));
        s.setValue(opt, QStringLiteral("SameFileExtentsion"), QStringLiteral("7"));
        s.setValue(opt, QStringLiteral("SameDupFileCont"), QStringLiteral("-1"));
    }
    // Only two boxes are ticked; the expectations below read every field left at its default as
    // unticked: tool tips on, same extension off, content off.
    OptionStates s;
    s.loadTipsAtStartup = true;
    s.dupFilename = true;
    // The leading and trailing spaces are kept through to the stored DefaultEditor, so the editor
    // text is not trimmed.
    s.editor = QStringLiteral(" /opt/ed ");
    s.minFileSize = QStringLiteral("12");
    const struct {
        bool fuzzy;
        const char *exact, *fuzzyNumber;
    } rounds[] = {{false, "1", "0"}, {true, "0", "-1"}, {false, "-1", "0"}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.fuzzy);
        SettingsStore store(ini);
        LoadOptions(store);
        s.fuzzy = r.fuzzy;
        // Copies the dialog states into the store's options, as OK does, before saving.
        optionvalues::ValuesFromStates(s, store.options());
        const UserOptions& o = store.options();
        EXPECT_TRUE(o.showTipsAtStartup);
        EXPECT_TRUE(o.tooltips);
        EXPECT_FALSE(o.sameNameWithExtension);
        EXPECT_TRUE(o.duplicatesSameName);
        EXPECT_FALSE(o.duplicatesByContent);
        EXPECT_EQ(o.comparison, r.fuzzy ? ContentComparison::Fuzzy : ContentComparison::Exact);
        EXPECT_EQ(o.defaultEditor, QStringLiteral(" /opt/ed "));
        EXPECT_EQ(o.minFileSize, QStringLiteral("12"));
        // Writes the options, then sync() must succeed so that stored(), reading through a
        // separate store, sees them on disk.
        SaveOptions(store, true);
        ASSERT_TRUE(store.sync());
        // Tips went from off (5) to on, so the number is rewritten as 1; unchanged options keep
        // their hand-written numbers.
        EXPECT_EQ(stored("Show Tips at Startup"), "1");
        EXPECT_EQ(stored("NoTooltips"), "2");        // still on: as written
        EXPECT_EQ(stored("SameFileExtentsion"), "7"); // still off: as written
        EXPECT_EQ(stored("SameDupFileName"), "1");
        // Content matching went from on (-1) to off, so 0 is written.
        EXPECT_EQ(stored("SameDupFileCont"), "0");
        // First as stored by default, then as the dialog stores a changed comparison.
        EXPECT_EQ(stored("SameDupExactMatch"), r.exact);
        EXPECT_EQ(stored("SameDupFuzzyMatch"), r.fuzzyNumber);
        EXPECT_EQ(stored("DefaultEditor"), QStringLiteral(" /opt/ed "));
    }
}

// Each row gives the raw text, what the box should show afterwards, whether the focus must stay in
// the box, and whether the value is negative and so reported in a box.
TEST_F(OptionsTest, MinimumSizeConversion)
{
    const struct {
        const char* text;
        const char* shown;
        bool keepFocus;
        bool negative;
    } cases[] = {
        {"", "", false, false},
        {"abc", "", false, false},
        {"0", "", false, false},
        {"0.5", "", false, false},  // halves go to the even neighbour
        {"2.5", "2", false, false},
        {"3.5", "4", false, false},
        {"12.7 KB", "13", false, false},
        {" 1 615 KB", "1615", false, false},
        {"\t1\n2", "12", false, false},
        {"1e3", "1000", false, false},
        {"1D3", "1000", false, false},
        {"1e", "1", false, false},
        {"+7", "7", false, false},
        {".5e1", "5", false, false},
        {"&H1F", "31", false, false},
        {"&o17", "15", false, false},
        {"&HFFFFFFFF", "", true, false}, // unsigned: beyond the 32-bit range
        {"2,5", "2", false, false},
        {"-0.4", "", false, false},
        {"-1.5", "-2", true, true},
        {"-5", "-5", true, true},
        {"2147483647", "2147483647", false, false},
        {"2147483648", "", true, false},
        {"-2147483649", "", true, false},
        {"12345678901", "", true, false},
        {"1e400", "", true, false},
        {"1e-400", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const optionvalues::MinSizeCheck r = CheckMinFileSize(QString::fromUtf8(c.text));
        EXPECT_EQ(r.text, QString::fromUtf8(c.shown));
        EXPECT_EQ(r.keepFocus, c.keepFocus);
        EXPECT_EQ(r.negative, c.negative);
    }
    // "." is the decimal point whatever the locale says.
    const QLocale before;
    // German uses a comma as its decimal separator, yet 2.6 still rounds to 3, so the point is
    // read independently of the default locale.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(CheckMinFileSize(QStringLiteral("2.6")).text, QStringLiteral("3"));
    // Restores the default locale so later tests in the same process read numbers as before.
    QLocale::setDefault(before);
}

TEST_F(OptionsTest, EveryOptionRoundTripsThroughTheStore)
{
    // Editor texts with characters an ini line may treat specially: commas, semicolons, '#', '=',
    // quotes, backslashes, non-ASCII letters, surrounding spaces, and a 40000-character line.
    const QString texts[] = {
        QStringLiteral("  /opt/my editor/ed  "),
        QStringLiteral("/opt/a,b/ed"),
        QStringLiteral("/x;y#z=w"),
        QStringLiteral("\"quoted\" 'single'"),
        QStringLiteral("C:\\Tools\\ed.exe"),
        QStringLiteral("/usr/bin/\u00e9diteur-\u7de8\u96c6"),
        QString(40000, QLatin1Char('x')),
    };
    for (const QString& editor : texts) {
        SCOPED_TRACE(editor.left(40).toStdString());
        // Each text starts from a missing file, so no value from the previous round can satisfy
        // the checks.
        QFile::remove(ini);
        {
            auto w = window();
            // The options are set on the store directly; Form_Load shows them, and OK writes the
            // dialog's states back unchanged.
            UserOptions& o = w->Store().options();
            o.showTipsAtStartup = false;
            o.tooltips = false;
            o.sameNameWithExtension = false;
            o.duplicatesSameName = true;
            o.duplicatesByContent = false;
            o.comparison = ContentComparison::Fuzzy;
            o.defaultEditor = editor;
            o.minFileSize = QStringLiteral("25");
            frmOptions d(*w);
            d.Form_Load();
            EXPECT_EQ(d.txtEditor->text(), editor); // never cut
            d.OKButton_Click();
            EXPECT_EQ(d.result(), QDialog::Accepted);
            // The true argument is passed as the program passes it; the result must report a
            // successful write before the reload below.
            ASSERT_TRUE(SaveSettings(w->Store(), *w->PathWidgets().txtPath,
                                     *w->PathWidgets().txtExt, true));
        }
        auto w = window();
        frmOptions d(*w);
        d.Form_Load();
        EXPECT_FALSE(d.chkLoadTipsAtStartup->isChecked());
        // Tool tips off is shown as NoTooltips ticked.
        EXPECT_TRUE(d.chkNoTooltips->isChecked());
        EXPECT_FALSE(d.chkSameFileExt->isChecked());
        EXPECT_TRUE(d.chkDupFilename->isChecked());
        EXPECT_FALSE(d.chkFileContent->isChecked());
        EXPECT_TRUE(d.OptFuzzy->isChecked());
        EXPECT_FALSE(d.OptExact->isChecked());
        EXPECT_EQ(d.txtEditor->text(), editor);
        EXPECT_EQ(d.txtMinFileSize->text(), QStringLiteral("25"));
    }
}

// The file is written by hand as raw UTF-8 lines, without any quoting, and each value must load
// exactly as written, including ", " and the 40000-character line.
TEST_F(OptionsTest, HandWrittenValuesLoadAsWritten)
{
    const QString values[] = {
        QStringLiteral("/opt/a,b/ed"),
        QStringLiteral("/opt/a, b/ed"),
        QStringLiteral("/x;y#z=w"),
        QStringLiteral("\"my\" ed"),
        QStringLiteral("C:\\Tools\\ed.exe"),
        QStringLiteral("/usr/bin/\u00e9diteur"),
        QString(40000, QLatin1Char('y')),
    };
    for (const QString& v : values) {
        SCOPED_TRACE(v.left(40).toStdString());
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Options]\nDefaultEditor=" + v.toUtf8() + "\nMinFileSize=7\n");
        f.close();
        auto w = window();
        EXPECT_EQ(w->Store().options().defaultEditor, v);
        frmOptions d(*w);
        d.Form_Load();
        EXPECT_EQ(d.txtEditor->text(), v);
    }
}

// Checks tool tips through the identity of the main tool tip object: it is replaced or removed
// only when OK changes the NoTooltips box.
TEST_F(OptionsTest, ToolTipsSwitchOnlyWhenTheBoxDiffers)
{
    auto w = window();
    ASSERT_TRUE(w->TooltipsOn());
    const cTooltip* first = w->MainTooltip();
    {
        frmOptions d(*w);
        d.Form_Load();
        d.OKButton_Click(); // unchanged: the same object
    }
    // Only the pointers are compared; the object first points at is not used again.
    EXPECT_EQ(w->MainTooltip(), first);
    {
        frmOptions d(*w);
        d.Form_Load();
        d.chkNoTooltips->setChecked(true);
        d.OKButton_Click();
    }
    EXPECT_FALSE(w->TooltipsOn());
    EXPECT_FALSE(w->Store().options().tooltips);
    {
        frmOptions d(*w);
        d.Form_Load();
        EXPECT_TRUE(d.chkNoTooltips->isChecked());
        d.chkNoTooltips->setChecked(false);
        d.OKButton_Click();
    }
    EXPECT_TRUE(w->TooltipsOn());
    // The window and its store are destroyed before another store writes the file, and a new
    // window then loads it.
    w.reset();

    // A stored 2 shows the box unticked while the tips are on: OK changes nothing, and the
    // number written by hand stays.
    {
        SettingsStore s(ini);
        // A stored 2 leaves tool tips on and the box unticked, so OK with the box untouched is no
        // change, and the save keeps the 2.
        s.setValue(SettingsStore::secOptions, QStringLiteral("NoTooltips"), QStringLiteral("2"));
    }
    w = window();
    ASSERT_TRUE(w->TooltipsOn());
    const cTooltip* on = w->MainTooltip();
    {
        frmOptions d(*w);
        d.Form_Load();
        EXPECT_FALSE(d.chkNoTooltips->isChecked());
        d.OKButton_Click();
    }
    EXPECT_EQ(w->MainTooltip(), on);
    EXPECT_TRUE(w->Store().options().tooltips);
    ASSERT_TRUE(SaveSettings(w->Store(), *w->PathWidgets().txtPath, *w->PathWidgets().txtExt, true));
    EXPECT_EQ(stored("NoTooltips"), QStringLiteral("2"));
}

// A negative size shows the critical box with texts 1222 and 1223, leaves the dialog open and
// stores nothing: the ticked same-name box is still off in the store. A valid size on the second
// OK, 12.7 KB rounded to 13, replaces the 99 in the main window's box.
TEST_F(OptionsTest, OkPutsTheMinimumSizeIntoTheWindowAndNegativeKeepsTheDialogOpen)
{
    auto w = window();
    w->PathWidgets().txtMinSz->setText(QStringLiteral("99"));
    {
        frmOptions d(*w);
        d.Form_Load();
        d.txtMinFileSize->setText(QStringLiteral("-5"));
        d.chkDupFilename->setChecked(true);
        d.OKButton_Click();
        // count() is the number of prompts shown so far; exactly one means OK checked the size
        // once and stopped.
        ASSERT_EQ(ui.count(), 1);
        EXPECT_EQ(ui.prompts()[0].text, LoadResString(1222));
        EXPECT_EQ(ui.prompts()[0].title, LoadResString(1223));
        EXPECT_EQ(ui.prompts()[0].icon, MsgIcon::Critical);
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_FALSE(w->Store().options().duplicatesSameName); // nothing stored
        EXPECT_EQ(d.txtMinFileSize->text(), QStringLiteral("-5"));
        d.txtMinFileSize->setText(QStringLiteral("12.7 KB"));
        d.OKButton_Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(w->Store().options().minFileSize, QStringLiteral("13"));
    EXPECT_EQ(w->PathWidgets().txtMinSz->text(), QStringLiteral("13"));
    EXPECT_TRUE(w->Store().options().duplicatesSameName);
}

TEST_F(OptionsTest, MinimumSizeIsCheckedWhenTheFocusMovesButNotForCancelOrEscape)
{
    auto w = window();
    frmOptions d(*w);
    d.Form_Load();
    d.show();
    QApplication::setActiveWindow(&d);
    // Focus changes need the dialog shown and active; without this wait, the focus moves below
    // would not reach the dialog's handlers.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));

    // To another control: checked, the box is told and the focus comes back.
    d.txtMinFileSize->setFocus();
    d.txtMinFileSize->setText(QStringLiteral("-5"));
    // The size is checked when the focus leaves its box; processEvents lets any queued focus
    // handling run before the prompt count is read.
    d.chkNoTooltips->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, LoadResString(1222));
    EXPECT_EQ(QApplication::focusWidget(), d.txtMinFileSize);

    // A click on another control or Tab: checked first, and a failing check stops them.
    const bool ticked = d.chkNoTooltips->isChecked();
    QTest::mouseClick(d.chkNoTooltips, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.chkNoTooltips->isChecked(), ticked);
    EXPECT_EQ(ui.count(), 2);
    EXPECT_EQ(QApplication::focusWidget(), d.txtMinFileSize);
    QTest::keyClick(d.txtMinFileSize, Qt::Key_Tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.count(), 3);
    EXPECT_EQ(QApplication::focusWidget(), d.txtMinFileSize);
    // An access key of another control: the same.
    QTest::keyClick(d.txtMinFileSize, Qt::Key_D, Qt::AltModifier);
    QTest::qWait(300); // longer than a button's animated click
    EXPECT_EQ(d.chkNoTooltips->isChecked(), ticked);
    EXPECT_EQ(ui.count(), 4);
    EXPECT_EQ(QApplication::focusWidget(), d.txtMinFileSize);
    // A size that passes lets the click (and the access key) through, and is shown as checked.
    d.txtMinFileSize->setText(QStringLiteral("2.5"));
    QTest::mouseClick(d.chkNoTooltips, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_NE(d.chkNoTooltips->isChecked(), ticked);
    d.txtMinFileSize->setFocus();
    QTest::keyClick(d.txtMinFileSize, Qt::Key_D, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_EQ(d.chkNoTooltips->isChecked(), ticked);
    EXPECT_EQ(d.txtMinFileSize->text(), QStringLiteral("2"));
    EXPECT_EQ(ui.count(), 4);
    d.txtMinFileSize->setFocus();

    // Beyond 32 bits: emptied without a box, the focus stays.
    d.txtMinFileSize->setText(QStringLiteral("99999999999"));
    d.cmdBrowse->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.count(), 4);
    EXPECT_EQ(d.txtMinFileSize->text(), QString());
    EXPECT_EQ(QApplication::focusWidget(), d.txtMinFileSize);

    // Enter in a text box presses no button.
    d.txtMinFileSize->setText(QStringLiteral("8"));
    // No button is default, so Enter in the text box neither accepts nor closes the dialog.
    QTest::keyClick(d.txtMinFileSize, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.isVisible());

    // Cancel: no check. Escape: no check either.
    d.txtMinFileSize->setText(QStringLiteral("-3"));
    d.CancelButton->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.count(), 4);
    d.txtMinFileSize->setFocus();
    QTest::keyClick(d.txtMinFileSize, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.count(), 4);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(w->Store().options().minFileSize, QString());
}

TEST_F(OptionsTest, ClearHistoryActsAtOnceAndCancelKeepsItCleared)
{
    {
        SettingsStore s(ini);
        // Two path entries, one extension and one pattern entry. NoTooltips is written so that the
        // Options section can be shown to survive the clear.
        s.setValue(SettingsStore::secPathHistory, "0", "/data/a");
        s.setValue(SettingsStore::secPathHistory, "1", "/data/b");
        s.setValue(SettingsStore::secExtHistory, "0", "*.mp3");
        s.setValue(SettingsStore::secPatternHistory, "0", "*.bak");
        s.setValue(SettingsStore::secOptions, "NoTooltips", "0");
    }
    auto w = window();
    // Two history paths, one separator and the presets; after the clear only the separator and the
    // presets remain.
    ASSERT_EQ(w->PathWidgets().txtPath->count(), 2 + 1 + w->Presets.PathArr.size());
    w->PathWidgets().txtPath->setEditText(QStringLiteral("/typed"));
    frmOptions d(*w);
    d.Form_Load();
    d.cmdClrHist_Click();
    EXPECT_EQ(w->PathWidgets().txtPath->count(), 1 + w->Presets.PathArr.size());
    EXPECT_EQ(w->PathWidgets().txtPath->itemText(0), HistorySeparator);
    EXPECT_EQ(w->PathWidgets().txtPath->currentText(), QString());
    EXPECT_EQ(w->PathWidgets().txtExt->count(), 1 + w->Presets.FileTypeArr.size());
    EXPECT_EQ(w->PathWidgets().txtExt->itemText(0), HistorySeparator);
    // After the separator the extension box lists preset descriptions from FileTypeDizArr, not
    // patterns.
    EXPECT_EQ(w->PathWidgets().txtExt->itemText(1), w->Presets.FileTypeDizArr[0]);
    EXPECT_EQ(ui.count(), 0); // no question, no message
    // The clear is not undone by Cancel; it has already reached the file and the combo boxes.
    d.CancelButton_Click();
    // On disk at once: another reader of the file sees the sections gone.
    SettingsStore other(ini);
    EXPECT_FALSE(other.contains(SettingsStore::secPathHistory, "0"));
    EXPECT_FALSE(other.contains(SettingsStore::secExtHistory, "0"));
    EXPECT_FALSE(other.contains(SettingsStore::secPatternHistory, "0"));
    EXPECT_TRUE(other.contains(SettingsStore::secOptions, "NoTooltips"));
    EXPECT_EQ(w->PathWidgets().txtPath->count(), 1 + w->Presets.PathArr.size());
}

// All eight flags start at 1; the reset clears five of them and leaves DontShowWarmExcludedWin,
// DontShowTipLongSrch and DontShowTooManyFiles at 1, then reports it with the information box
// 1220/1221.
TEST_F(OptionsTest, ResetShowsWarningsAgainButTwoFlagsKeepTheirValue)
{
    auto w = window();
    DontShowFlags& l = w->Store().dontShow();
    l.DontShowWarmProtWin = l.DontShowWarmExcludedWin = l.DontShowTipOrgNDup =
        l.DontShowTipOrgNDupSM = l.DontShowTipSmartMark = l.DontShowSrchPersonal =
            l.DontShowTipLongSrch = l.DontShowTooManyFiles = 1;
    frmOptions d(*w);
    d.Form_Load();
    d.cmdResetTips_Click();
    EXPECT_EQ(l.DontShowWarmProtWin, 0);
    EXPECT_EQ(l.DontShowTipOrgNDup, 0);
    EXPECT_EQ(l.DontShowTipOrgNDupSM, 0);
    EXPECT_EQ(l.DontShowTipSmartMark, 0);
    EXPECT_EQ(l.DontShowSrchPersonal, 0);
    EXPECT_EQ(l.DontShowWarmExcludedWin, 1);
    EXPECT_EQ(l.DontShowTipLongSrch, 1);
    EXPECT_EQ(l.DontShowTooManyFiles, 1);
    ASSERT_EQ(ui.count(), 1);
    EXPECT_EQ(ui.prompts()[0].text, LoadResString(1220));
    EXPECT_EQ(ui.prompts()[0].title, LoadResString(1221));
    EXPECT_EQ(ui.prompts()[0].icon, MsgIcon::Information);
    // Cancel does not undo it.
    d.CancelButton_Click();
    EXPECT_EQ(l.DontShowWarmProtWin, 0);
}

TEST_F(OptionsTest, BrowseStartsFromTheStoredEditor)
{
    auto w = window();
    w->Store().options().defaultEditor = QStringLiteral("/usr/local/bin/my ed");
    frmOptions d(*w);
    d.Form_Load();
    d.txtEditor->setText(QStringLiteral("/typed/editor"));
    // Scripts the next file prompt to answer with an empty name, which counts as cancelled and
    // leaves the typed text in place.
    ui.expectText(QString()); // cancelled: the text stays
    d.cmdBrowse_Click();
    ASSERT_EQ(ui.count(), 1);
    const Prompt& p = ui.prompts()[0];
    EXPECT_EQ(p.kind, Prompt::Kind::OpenFile);
    EXPECT_EQ(p.title, LoadResString(1216));
    // The prompt starts from the stored editor, not the typed text, and its folder is the part
    // before the last slash.
    EXPECT_EQ(p.initialName, QStringLiteral("/usr/local/bin/my ed"));
    EXPECT_EQ(p.detail, QStringLiteral("/usr/local/bin"));
    ASSERT_EQ(p.filters.size(), 1);
    EXPECT_EQ(p.filters[0].description, LoadResString(6001));
    EXPECT_EQ(p.filters[0].patterns, QStringLiteral("*"));
    EXPECT_EQ(d.txtEditor->text(), QStringLiteral("/typed/editor"));
    ui.expectText(QStringLiteral("/usr/bin/kate"));
    d.cmdBrowse_Click();
    EXPECT_EQ(d.txtEditor->text(), QStringLiteral("/usr/bin/kate"));
    // Browse only fills the text box; the store changes only when OK is pressed.
    EXPECT_EQ(w->Store().options().defaultEditor, QStringLiteral("/usr/local/bin/my ed")); // only OK stores
}

TEST_F(OptionsTest, DefineAndOptionsShowTheDialogAndAreLockedDuringASearch)
{
    auto w = window();
    w->show();
    for (int viaMenu = 0; viaMenu < 2; ++viaMenu) {
        SCOPED_TRACE(viaMenu);
        QString seenTitle;
        bool noDefault = true;
        // Queued before the click, so it runs inside the modal dialog's event loop, checks the
        // dialog, and presses Cancel to end it; the click below returns only after that.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<frmOptions*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            seenTitle = d->windowTitle();
            // No push button may be default or auto-default, which is why Enter in a text box
            // presses nothing.
            for (QPushButton* b : d->findChildren<QPushButton*>())
                noDefault = noDefault && !b->isDefault() && !b->autoDefault();
            EXPECT_EQ(d->parentWidget(), w.get());
            d->CancelButton->click();
        });
        if (viaMenu)
            w->Menus().mnuOptions->trigger();
        else
            w->SearchWidgets().cmdDefine->click();
        EXPECT_EQ(seenTitle, LoadResString(1237));
        EXPECT_TRUE(noDefault);
    }
    // Both routes to the dialog are disabled during a search and enabled again afterwards.
    w->DisableSrchCtrls();
    EXPECT_FALSE(w->SearchWidgets().cmdDefine->isEnabled());
    EXPECT_FALSE(w->Menus().mnuOptions->isEnabled());
    w->EnableSrchCtrls();
    EXPECT_TRUE(w->SearchWidgets().cmdDefine->isEnabled());
    EXPECT_TRUE(w->Menus().mnuOptions->isEnabled());
}

// The dialog goes while the focus is in the minimum-size box holding a size that fails its
// check: the focus its controls give up on the way reaches no handler of the dialog any more (an
// address sanitizer or an undefined-behaviour sanitizer build catches the handler running on the
// half-destroyed dialog), and no box comes.
TEST_F(OptionsTest, ClosingTheDialogWithTheFocusInTheMinimumSizeRunsNoCheck)
{
    auto w = window();
    w->show();
    // One text for each kind of failure: negative, which prompts; not a number; and beyond 32
    // bits, which empties the box and keeps the focus.
    for (const char* text : {"-5", "abc", "99999999999"}) {
        SCOPED_TRACE(text);
        // Resets the prompt count for each text, so a prompt from an earlier round cannot be
        // counted.
        ui.clear();
        {
            auto d = std::make_unique<frmOptions>(*w);
            d->Form_Load();
            d->show();
            QApplication::setActiveWindow(d.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
            d->txtMinFileSize->setFocus();
            d->txtMinFileSize->setText(QString::fromLatin1(text));
            QCoreApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), d->txtMinFileSize);
        }
        // Runs any events queued by the destruction, so a late focus handler would have prompted
        // by the check below.
        QCoreApplication::processEvents();
        EXPECT_EQ(ui.count(), 0);
    }
}
