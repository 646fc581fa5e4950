/*
 * Drives the path page logic through a fake view, a real path list model and scripted platform
 * prompts, with no real window. The fixture builds a temp tree with a data folder and a sys folder
 * and protects sys/. It hands the page probes for folder existence, mount roots and protected
 * folders, so each case can steer them by changing fixture fields before the click. A table of add
 * cases checks, per input, whether a row is added, which platform box or own advice box appears
 * and where focus goes. Other tests cover removal, the exclusion toggle, date presets, leaving a
 * size box, folder browsing and AtLeast1Chk.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <deque>

#include "app/settingsstore.h"
#include "comboitems.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/pathutil.h"
#include "platform/scriptedui.h"
#include "search/protectedfolders.h"
#include "shell/histories.h"
#include "shell/pathlistmodel.h"
#include "shell/pathpage.h"
#include "support/casename.h"
#include "support/tempdir.h"

namespace {

using platform::MsgIcon;

// Records the own message boxes (advice) and answers OK.
class RecordingPresenter final : public MyMsgBoxPresenter {
public:
    // One entry per call, in call order, so a case can check both how many advice boxes appeared
    // and their title and icon.
    struct Shown { QString message, title; int icon; };
    QList<Shown> shown;
    // Always answers mmrOK, so a page waiting on advice carries on as if the user confirmed it.
    int show(const QString& message, const QString& title, int iconType) override
    {
        shown.append({message, title, iconType});
        return mmrOK;
    }
};

// The page's widgets as plain values; the histories are real combo boxes.
class FakeView final : public PathPageView {
public:
    // Each history starts as old, separator, Preset, so a test can see whether AddHistories put
    // the typed text in front of these or left the list untouched.
    FakeView()
    {
        for (QComboBox* b : {&path, &ext}) {
            b->setEditable(true);
            b->setInsertPolicy(QComboBox::NoInsert);
            b->addItem(QStringLiteral("old"));
            b->addItem(HistorySeparator);
            b->addItem(QStringLiteral("Preset"));
        }
    }
    // Returns a copy of in, so the page reads whatever the test set just before the call; the
    // setters below write back into the same in.
    PathRowInput Editors() const override { return in; }
    void Flash(PathCtrl c) override { flashed.push_back(c); }
    void SetFocusTo(PathCtrl c) override { focus.push_back(c); }
    void SetCtrlEnabled(PathCtrl c, bool on) override { enabled.push_back({c, on}); }
    QString DateText() const override { return in.date; }
    void SetDateText(const QString& t) override { in.date = t; }
    void SetDateVisible(bool v) override { dateVisible = v; }
    void SetPathText(const QString& t) override { in.path = t; }
    void SetFileTypeText(const QString& t) override { in.ext = t; }
    // The typed texts are copied into the combo edit texts before AddHistory runs, so the history
    // push takes the current editor values.
    void AddHistories() override
    {
        path.setEditText(in.path);
        ext.setEditText(in.ext);
        AddHistory(path);
        AddHistory(ext);
    }
    int SelectedPathRow() const override { return selected; }
    // Records the title and start folder and returns browseAnswer; the tests treat an empty answer
    // as a cancelled dialog.
    QString BrowseForFolder(const QString& title, const QString& start) override
    {
        browsed = {title, start};
        return browseAnswer;
    }

    PathRowInput in;
    std::vector<PathCtrl> flashed, focus;
    std::vector<std::pair<PathCtrl, bool>> enabled;
    bool dateVisible = false;
    // -1 stands for no selected row.
    int selected = -1;
    QComboBox path, ext;
    std::pair<QString, QString> browsed;
    QString browseAnswer;
};

class PathPageTest : public ::testing::Test {
public:
    void SetUp() override
    {
        resetLib();
        // The presenter is swapped in before the page exists and restored in TearDown, so every
        // advice box the page shows lands in presenter.shown.
        prevPresenter = setMyMsgBoxPresenter(&presenter);
        data = tree.mkdir(QStringLiteral("data"));
        sys = tree.mkdir(QStringLiteral("sys"));
        // Only sys/ with the trailing slash is listed; the protected-folder case types sys without
        // it and still expects the notice.
        protectedSet = std::make_unique<ProtectedFolders>(QStringList{sys + QStringLiteral("/")});
        PathRowProbes probes;
        probes.dirExists = [](const QString& f) { return DirExists(f); };
        // Only mountRoot counts as a drive root, and only the mount-root cases set it, so other
        // cases never meet the personal-data advice.
        probes.isHardDrive = [this](const QString& f) { return f == mountRoot; };
        // The lambda dereferences protectedSet at each call, not once at construction.
        probes.protectedFolders = [this]() -> const ProtectedFolders& { return *protectedSet; };
        page = std::make_unique<PathPage>(view, model, probes, dontShow);
        // The clock is read through today on every call, so a test can change today between clicks
        // and the next preset uses the new value.
        page->setToday([this] { return today; });
        // The defaults form a valid include row, an existing folder and the *.doc type, which each
        // table case then spoils one field at a time.
        view.in.path = data;
        view.in.ext = QStringLiteral("*.doc");
    }
    void TearDown() override
    {
        setMyMsgBoxPresenter(prevPresenter);
        resetLib();
    }

    // Public: the case table arranges the fixture.
    testing_support::TempTree tree;
    QString data, sys, mountRoot;
    std::unique_ptr<ProtectedFolders> protectedSet;
    RecordingPresenter presenter;
    MyMsgBoxPresenter* prevPresenter = nullptr;
    platform::ScriptedUi ui;
    platform::UiGuard uiGuard{&ui};
    FakeView view;
    PathListModel model;
    DontShowFlags dontShow;
    std::unique_ptr<PathPage> page;
    QDate today{2026, 3, 31};
};

// One row of the add table; the arrange step runs on the built fixture before the click.
struct AddCase {
    const char* name;
    std::function<void(PathPageTest&)> arrange;
    bool added;
    QString boxText;    // "" = no platform box
    QString boxTitle;
    MsgIcon boxIcon;
    // The int is cast back to PathCtrl when compared; -1 means focus must not move at all.
    int focus;          // PathCtrl or -1
    QString advice;     // "" = no own box
};

// Lets gtest print a case through the shared helper when a parameter fails.
void PrintTo(const AddCase& c, std::ostream* os) { testing_support::PrintCase(c, os); }

class CmdAddTest : public PathPageTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(CmdAddTest, AddsOrStopsWithTheMessage)
{
    const AddCase& c = GetParam();
    c.arrange(*this);
    // These snapshots let a refused add be shown to leave the rows, both histories and the typed
    // type exactly as they were.
    const size_t rowsBefore = model.rows().size();
    const QStringList pathBefore = items(view.path), extBefore = items(view.ext);
    const QString typedExt = view.in.ext;

    EXPECT_EQ(page->cmdAdd_Click(), c.added);

    EXPECT_EQ(model.rows().size(), rowsBefore + (c.added ? 1 : 0));
    if (c.added) {
        // On success both histories hold the typed text first, and the type editor is reset to *.*
        // afterwards.
        EXPECT_EQ(items(view.path).first(), view.in.path);
        EXPECT_EQ(items(view.ext).first(), typedExt);
        // The next row takes every file unless a pattern is typed for it.
        EXPECT_EQ(view.in.ext, QStringLiteral("*.*"));
    } else {
        EXPECT_EQ(view.in.ext, typedExt);
        EXPECT_EQ(items(view.path), pathBefore);
        EXPECT_EQ(items(view.ext), extBefore);
    }
    if (c.boxText.isEmpty()) {
        EXPECT_EQ(ui.count(), 0);
    } else {
        ASSERT_EQ(ui.count(), 1);
        const platform::Prompt& p = ui.prompts().first();
        // A box text may hold %1, filled in with the path as it stands after the click.
        EXPECT_EQ(p.text, c.boxText.arg(view.in.path));
        // An empty title in the case means the box uses the program's own title.
        EXPECT_EQ(p.title, c.boxTitle.isEmpty() ? platform::programTitle() : c.boxTitle);
        EXPECT_EQ(p.icon, c.boxIcon);
        EXPECT_EQ(p.buttons, platform::MsgButtons::OK);
    }
    if (c.focus < 0)
        EXPECT_TRUE(view.focus.empty());
    else
        EXPECT_EQ(view.focus, std::vector<PathCtrl>{PathCtrl(c.focus)});
    if (c.advice.isEmpty()) {
        EXPECT_TRUE(presenter.shown.isEmpty());
    } else {
        ASSERT_EQ(presenter.shown.size(), 1);
        EXPECT_EQ(presenter.shown.first().title, c.advice);
        EXPECT_EQ(presenter.shown.first().icon, int(mmiTips));
    }
}

// Text of the Wrong Size box for a min of 10 and a max of 5.
const QString kWrongSize =
    QStringLiteral("Max File Size(5) must be greater than Min File Size(10).");

INSTANTIATE_TEST_SUITE_P(
    Table, CmdAddTest,
    ::testing::Values(
        AddCase{"no_file_type", [](PathPageTest& t) { t.view.in.ext.clear(); }, false,
                QStringLiteral("Please input file type."), {}, MsgIcon::Exclamation,
                int(PathCtrl::txtExt), {}},
        AddCase{"slash_in_file_type",
                [](PathPageTest& t) { t.view.in.ext = QStringLiteral("*.doc;docs/*.txt"); }, false,
                SlashInFileTypeText(), {}, MsgIcon::Exclamation, int(PathCtrl::txtExt), {}},
        AddCase{"slash_in_exclusion_file_type",
                [](PathPageTest& t) {
                    // An exclusion row still refuses a slash in its type, even though an empty
                    // type is allowed for it.
                    t.view.in.exclude = true;
                    t.view.in.ext = QStringLiteral("/");
                },
                false, SlashInFileTypeText(), {}, MsgIcon::Exclamation, int(PathCtrl::txtExt), {}},
        AddCase{"missing_folder",
                [](PathPageTest& t) { t.view.in.path = t.data + QStringLiteral("/nope"); }, false,
                QStringLiteral("Path '%1' does not exist and is not added."),
                QStringLiteral("Path does not exist"), MsgIcon::Exclamation, int(PathCtrl::txtPath), {}},
        AddCase{"trailing_separator_added", [](PathPageTest&) {}, true, {}, {}, MsgIcon::None, -1,
                {}},
        AddCase{"duplicate_row",
                [](PathPageTest& t) {
                    PathRow r;
                    r.Text = t.data + QStringLiteral("/*.doc");
                    t.model.appendRow(r);
                    t.view.in.path += QStringLiteral("/");
                },
                false, {}, {}, MsgIcon::None, -1, {}},
        AddCase{"sizes_10_5",
                [](PathPageTest& t) {
                    // Min above max gives the Wrong Size box, and focus is not moved.
                    t.view.in.minSz = QStringLiteral("10");
                    t.view.in.maxSz = QStringLiteral("5");
                },
                false, kWrongSize, QStringLiteral("Wrong Size"), MsgIcon::Exclamation, -1, {}},
        AddCase{"sizes_5_5",
                [](PathPageTest& t) { t.view.in.minSz = t.view.in.maxSz = QStringLiteral("5"); },
                true, {}, {}, MsgIcon::None, -1, {}},
        AddCase{"max_only", [](PathPageTest& t) { t.view.in.maxSz = QStringLiteral("5"); }, true,
                {}, {}, MsgIcon::None, -1, {}},
        AddCase{"negative_min", [](PathPageTest& t) { t.view.in.minSz = QStringLiteral("-1"); },
                false, QStringLiteral("Min. file size cannot be negative."), {}, MsgIcon::None,
                int(PathCtrl::txtMinSz), {}},
        AddCase{"letters_in_max", [](PathPageTest& t) { t.view.in.maxSz = QStringLiteral("abc"); },
                false, QStringLiteral("Invalid file size."), {}, MsgIcon::Exclamation,
                int(PathCtrl::txtMaxSz), {}},
        AddCase{"bad_date", [](PathPageTest& t) { t.view.in.date = QStringLiteral("soon"); },
                false, QStringLiteral("Please input a valid date. e.g. 2 Jul 2003"),
                QStringLiteral("Invalid date"), MsgIcon::Critical, int(PathCtrl::txtDate), {}},
        AddCase{"mount_root_advice",
                [](PathPageTest& t) { t.mountRoot = t.data + QStringLiteral("/"); }, true, {}, {},
                MsgIcon::None, -1, QStringLiteral("Personal data")},
        AddCase{"mount_root_silenced",
                [](PathPageTest& t) {
                    // With the flag at 1 the personal-data advice is not shown, but the row is
                    // still added.
                    t.mountRoot = t.data + QStringLiteral("/");
                    t.dontShow.DontShowSrchPersonal = 1;
                },
                true, {}, {}, MsgIcon::None, -1, {}},
        AddCase{"protected_folder_notice", [](PathPageTest& t) { t.view.in.path = t.sys; }, true,
                {}, {}, MsgIcon::None, -1, QStringLiteral("Protected system folder")},
        AddCase{"exclusion_row_without_file_type",
                [](PathPageTest& t) {
                    // An exclusion row needs no file type and is added with no box; the protected
                    // sys folder gives no notice for it either.
                    t.view.in.exclude = true;
                    t.view.in.ext.clear();
                    t.view.in.path = t.sys;
                },
                true, {}, {}, MsgIcon::None, -1, {}}),
    testing_support::CaseName());

// Besides the box and the focus move, an empty type makes the type editor flash exactly once.
TEST_F(PathPageTest, NoFileTypeFlashesTheFileTypeBox)
{
    view.in.ext.clear();
    page->cmdAdd_Click();
    EXPECT_EQ(view.flashed, std::vector<PathCtrl>{PathCtrl::txtExt});
}

TEST_F(PathPageTest, AddedIncludeRowHoldsTheEditors)
{
    view.in.path = data + QStringLiteral("/");
    view.in.subDir = false;
    view.in.minSz = QStringLiteral("1");
    view.in.date = QStringLiteral("2003-07-02");
    view.in.srchTarget = false;
    ASSERT_TRUE(page->cmdAdd_Click());
    const PathRow& r = model.row(0);
    EXPECT_EQ(r.Text, data + QStringLiteral("/*.doc"));
    EXPECT_EQ(r.icon, PathRow::Include);
    EXPECT_EQ(r.SubFolder, QStringLiteral("No"));
    EXPECT_EQ(r.MinSize, QStringLiteral("1"));
    EXPECT_EQ(ReadRowDate(r.Date), QDateTime(QDate(2003, 7, 2), QTime(0, 0)));
    EXPECT_EQ(r.SrchTarget, QStringLiteral("No"));
}

TEST_F(PathPageTest, RemoveTakesTheSelectedRowOnly)
{
    // Rows go straight into the model, so removal is tested without going through the add checks.
    for (const char* t : {"a", "b"}) {
        PathRow r;
        r.Text = QString::fromLatin1(t);
        model.appendRow(r);
    }
    page->cmdRemove_Click(); // nothing selected
    EXPECT_EQ(model.rowCount(), 2);
    view.selected = 0;
    page->cmdRemove_Click();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.row(0).Text, QStringLiteral("b"));
}

TEST_F(PathPageTest, ExcludeSwitchesTheIncludeOnlyEditorsInOrder)
{
    page->chkExclude_Click(true);
    // The order of the SetCtrlEnabled calls is checked, not only the final state; the path and
    // type editors are never switched off.
    const std::vector<PathCtrl> order{PathCtrl::chkSubDir, PathCtrl::txtMinSz, PathCtrl::txtMaxSz,
                                      PathCtrl::cmbDate, PathCtrl::txtDate, PathCtrl::cmbSrchArea};
    ASSERT_EQ(view.enabled.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(view.enabled[i], std::make_pair(order[i], false));
    view.enabled.clear();
    // On unticking, every switch call enables its control; the number of calls is not checked
    // here.
    page->chkExclude_Click(false);
    for (const auto& e : view.enabled)
        EXPECT_TRUE(e.second);
}

struct DateCase {
    QDate today;
    DatePreset preset;
    QDate expected;
};

// Month and year steps clamp to a shorter month's end: 31 Mar 2026 back one month is 28 Feb, 31
// Mar 2024 back one month is 29 Feb, and 29 Feb 2024 back one year is 28 Feb 2023.
TEST_F(PathPageTest, DatePresetsCountBackFromToday)
{
    const DateCase cases[] = {
        {{2026, 3, 31}, DatePreset::LastDay, {2026, 3, 30}},
        {{2026, 3, 31}, DatePreset::LastWeek, {2026, 3, 24}},
        {{2026, 3, 31}, DatePreset::LastMonth, {2026, 2, 28}}, // clamped to the month's end
        {{2024, 3, 31}, DatePreset::LastMonth, {2024, 2, 29}},
        {{2026, 3, 31}, DatePreset::LastYear, {2025, 3, 31}},
        {{2024, 2, 29}, DatePreset::LastDay, {2024, 2, 28}},
        {{2024, 2, 29}, DatePreset::LastMonth, {2024, 1, 29}},
        {{2024, 2, 29}, DatePreset::LastYear, {2023, 2, 28}},
        {{2024, 2, 29}, DatePreset::LastWeek, {2024, 2, 22}},
    };
    for (const DateCase& c : cases) {
        // Changing today between clicks works because the page reads the clock through the lambda
        // set in SetUp.
        today = c.today;
        page->cmbDate_Click(int(c.preset));
        EXPECT_EQ(ReadRowDate(view.in.date).date(), c.expected)
            << c.today.toString(Qt::ISODate).toStdString() << " " << int(c.preset);
        // A fixed preset fills the date text but keeps the date box hidden.
        EXPECT_FALSE(view.dateVisible);
    }
}

TEST_F(PathPageTest, SpecifiedKeepsThePresetDateAndAnyEmptiesIt)
{
    page->cmbDate_Click(int(DatePreset::LastWeek));
    const QString week = view.in.date;
    // Specified only shows the box and keeps the date the preset put there.
    page->cmbDate_Click(int(DatePreset::Specified));
    EXPECT_TRUE(view.dateVisible);
    EXPECT_EQ(view.in.date, week);
    page->cmbDate_Click(int(DatePreset::Any));
    EXPECT_TRUE(view.in.date.isEmpty());
    EXPECT_FALSE(view.dateVisible);
    // After Any emptied the text, Specified fills in today instead of leaving the box blank.
    page->cmbDate_Click(int(DatePreset::Specified));
    EXPECT_EQ(ReadRowDate(view.in.date).date(), today);
    page->cmbDate_Click(-1); // no choice: only the visibility changes
    EXPECT_FALSE(view.dateVisible);
    EXPECT_EQ(ReadRowDate(view.in.date).date(), today);
}

// A true return means the focus stays on the box; a text of 1.5 is accepted as a size, so only two
// prompts appear.
TEST_F(PathPageTest, SizeBoxLeavingKeepsTheFocusOnABadText)
{
    view.in.minSz = QStringLiteral("-1");
    EXPECT_TRUE(page->SizeBoxLeaving(PathCtrl::txtMinSz));
    view.in.maxSz = QStringLiteral("abc");
    EXPECT_TRUE(page->SizeBoxLeaving(PathCtrl::txtMaxSz));
    view.in.maxSz = QStringLiteral("1.5");
    EXPECT_FALSE(page->SizeBoxLeaving(PathCtrl::txtMaxSz));
    ASSERT_EQ(ui.count(), 2);
    EXPECT_EQ(ui.prompts()[0].text, QStringLiteral("Min. file size cannot be negative."));
    EXPECT_EQ(ui.prompts()[0].icon, MsgIcon::None);
    EXPECT_EQ(ui.prompts()[1].text, QStringLiteral("Invalid file size."));
    EXPECT_EQ(view.focus, (std::vector<PathCtrl>{PathCtrl::txtMinSz, PathCtrl::txtMaxSz}));
}

TEST_F(PathPageTest, BrowseStartsAtTheFolderBoxAndKeepsItOnCancel)
{
    // With an empty folder box the dialog starts at /, and an empty answer leaves the box empty.
    view.in.path.clear();
    page->cmdBrowseFolder_Click();
    EXPECT_EQ(view.browsed, std::make_pair(QStringLiteral("Select a folder"), QStringLiteral("/")));
    EXPECT_TRUE(view.in.path.isEmpty());
    view.browseAnswer = data;
    page->cmdBrowseFolder_Click();
    EXPECT_EQ(view.in.path, data);
}

// Both the bool list and the list widget forms are checked with the tick only on the last item; an
// empty or all-false input gives false.
TEST(AtLeast1ChkTest, OnlyTheLastItemOrNothing)
{
    EXPECT_FALSE(AtLeast1Chk(std::vector<bool>{}));
    EXPECT_FALSE(AtLeast1Chk(std::vector<bool>{false, false}));
    EXPECT_TRUE(AtLeast1Chk(std::vector<bool>{false, false, true}));
    QListWidget list;
    for (int i = 0; i < 3; ++i) {
        // Each item is owned by the list and deleted with it.
        auto* item = new QListWidgetItem(QString::number(i), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    EXPECT_FALSE(AtLeast1Chk(list));
    list.item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(AtLeast1Chk(list));
}

} // namespace
