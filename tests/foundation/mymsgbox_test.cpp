/*
 * Checks MyMsgBoxNSettings and the frmMyMsgBox dialog it drives. MyMsgBoxNSettings weighs a
 * settings flag, batch status and the installed presenter to decide whether to show the box, what
 * to return and how to update the flag. Most tests put a scripted presenter in place of the dialog
 * and a scripted UI that catches error reports; the fixture installs both and restores them
 * afterwards. The dialog tests check layout, captions, answer codes and the language-dependent
 * font.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <deque>

#include "foundation/errors.h"
#include "foundation/frmmymsgbox.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"

namespace {

// An answer code that the scripted presenter turns into a thrown AppError, to drive the failure
// path.
constexpr int kBoxFails = -1;

// Answers the own message box by script and records what it was asked to show.
class ScriptedPresenter final : public MyMsgBoxPresenter {
public:
    struct Shown { QString message, title; int icon; };
    std::deque<int> answers;
    QList<Shown> shown;

    // Records the call, then answers with the next scripted code, or with mmrOK once the queue is
    // empty.
    int show(const QString& message, const QString& title, int iconType) override
    {
        shown.append({message, title, iconType});
        const int a = answers.empty() ? mmrOK : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (a == kBoxFails)
            throw AppError(errCantCreateObject);
        return a;
    }
};

// Placed in lib().gBatch, it makes the program run in batch mode.
class Batch final : public BatchStatus {
public:
    bool isBatch() const override { return true; }
};

class MyMsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // resetLib clears global state such as gBatch; the previous presenter is kept so TearDown
        // can put it back.
        resetLib();
        prevPresenter = setMyMsgBoxPresenter(&presenter);
    }
    void TearDown() override
    {
        setMyMsgBoxPresenter(prevPresenter);
        resetLib();
    }
    ScriptedPresenter presenter;
    MyMsgBoxPresenter* prevPresenter = nullptr;
    // uiGuard is built from &ui, so ui must be declared first; members are built in declaration
    // order.
    platform::ScriptedUi ui;
    platform::UiGuard uiGuard{&ui};
};

} // namespace

TEST_F(MyMsgBoxTest, NSettingsTruthTable)
{
    // One row per case: batch mode, flag in, scripted answer, then whether the box shows, the
    // return value, the flag out and whether an error is reported.
    struct Case {
        const char* name;
        bool batch;
        int flagIn;
        int answer;
        bool shown;
        bool result;
        int flagOut;
        bool reported;
    };
    // Rules the rows pin down. Batch mode or flag 1 never shows the box; the call returns true and
    // leaves the flag alone. With flag 0 or -1 the box shows. OK returns true and sets the flag to
    // 0, and OK with don't-show sets it to 1. Cancel returns false and keeps the flag. A box that
    // throws, or an answer of 7, is reported as "MyMsgBox error.", returns true and sets the flag
    // to 0.
    const Case cases[] = {
        {"batch, flag 0", true, 0, mmrCancel, false, true, 0, false},
        {"batch, flag -1", true, -1, mmrOKDontShow, false, true, -1, false},
        {"batch, box would fail", true, 0, kBoxFails, false, true, 0, false},
        {"silenced", false, 1, mmrCancel, false, true, 1, false},
        {"flag 0, OK", false, 0, mmrOK, true, true, 0, false},
        {"flag 0, OK with don't-show", false, 0, mmrOKDontShow, true, true, 1, false},
        {"flag 0, Cancel", false, 0, mmrCancel, true, false, 0, false},
        {"flag 0, box failed", false, 0, kBoxFails, true, true, 0, true},
        {"flag -1, OK", false, -1, mmrOK, true, true, 0, false},
        {"flag -1, OK with don't-show", false, -1, mmrOKDontShow, true, true, 1, false},
        {"flag -1, Cancel", false, -1, mmrCancel, true, false, -1, false},
        {"flag -1, box failed", false, -1, kBoxFails, true, true, 0, true},
        {"flag 2, answer out of range counts as failed", false, 2, 7, true, true, 0, true},
    };
    Batch batch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presenter.shown.clear();
        presenter.answers = {c.answer};
        // The prompt log starts empty for each case, so the counts below belong to that case
        // alone.
        ui.clear();
        lib().gBatch = c.batch ? &batch : nullptr;
        int flag = c.flagIn;

        const bool r = MyMsgBoxNSettings(flag, "msg", "title", mmiWarning);

        EXPECT_EQ(r, c.result);
        EXPECT_EQ(flag, c.flagOut);
        EXPECT_EQ(presenter.shown.size(), c.shown ? 1 : 0);
        // ASSERT stops the case, so prompts().first() below is read only when exactly one report
        // exists.
        ASSERT_EQ(ui.count(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_TRUE(ui.prompts().first().text.contains("MyMsgBox error."));
        }
    }
}

TEST_F(MyMsgBoxTest, DontShowSilencesTheNextCallAndPassesTextsThrough)
{
    presenter.answers = {mmrOKDontShow, mmrCancel};
    int flag = 0;
    // The first call shows the box and sets the flag to 1; the second sees flag 1 and returns true
    // unseen, so the scripted Cancel is never used.
    EXPECT_TRUE(MyMsgBoxNSettings(flag, "Mark them", "Zovir Ozovuz", mmiTips));
    EXPECT_EQ(flag, 1);
    EXPECT_TRUE(MyMsgBoxNSettings(flag, "Mark them", "Zovir Ozovuz", mmiTips));
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0].message, "Mark them");
    EXPECT_EQ(presenter.shown[0].title, "Zovir Ozovuz");
    EXPECT_EQ(presenter.shown[0].icon, int(mmiTips));
}

namespace {

struct Layout {
    bool warningShown, tipsShown, cancelShown;
    QRect ok, label, check;
    QSize size;
    QString title;
};

// Builds a box, runs Form_Load and captures its visibility, geometry and title; isVisibleTo judges
// visibility although the box is never shown.
Layout layoutOf(const QString& message, const QString& title, int icon)
{
    frmMyMsgBox box;
    box.Message = message;
    box.Title = title;
    box.IconType = icon;
    box.Form_Load();
    return {box.imgWarning->isVisibleTo(&box), box.imgTips->isVisibleTo(&box),
            box.cmdCancel->isVisibleTo(&box), box.OKButton->geometry(), box.lblMsg->geometry(),
            box.chkDontShow->geometry(), box.size(), box.windowTitle()};
}

} // namespace

TEST(FrmMyMsgBox, Layout)
{
    const Layout warn = layoutOf("Short message.", "Protect", mmiWarning);
    EXPECT_TRUE(warn.warningShown);
    EXPECT_FALSE(warn.tipsShown);
    EXPECT_TRUE(warn.cancelShown);
    // With Cancel shown, OK sits off centre at x 96 in the 357 by 183 base size.
    EXPECT_EQ(warn.size, QSize(357, 183));
    EXPECT_EQ(warn.ok, QRect(96, 152, 81, 25));
    EXPECT_EQ(warn.label, QRect(48, 16, 289, 105));
    EXPECT_EQ(warn.title, "Protect");

    const Layout tips = layoutOf("A tip.", "", mmiTips);
    EXPECT_TRUE(tips.tipsShown);
    EXPECT_FALSE(tips.warningShown);
    EXPECT_FALSE(tips.cancelShown);
    // Without Cancel, OK is centred: its centre x is 357 / 2 = 178.
    EXPECT_EQ(tips.ok.center().x(), 357 / 2);
    // An empty title falls back to the program title.
    EXPECT_EQ(tips.title, platform::programTitle());

    const Layout none = layoutOf("Plain.", "t", 0);
    EXPECT_FALSE(none.warningShown || none.tipsShown);
    EXPECT_TRUE(none.cancelShown);

    // A message longer than the label makes the box taller; nothing overlaps the text.
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += QStringLiteral("This sentence wraps inside the message label of the box. ");
    longText += QStringLiteral("\r\n\r\nLast line.");
    const Layout tall = layoutOf(longText, "t", mmiWarning);
    EXPECT_GT(tall.size.height(), 183);
    // Only the height grows; the box width and the label width of 289 stay fixed.
    EXPECT_EQ(tall.size.width(), 357);
    EXPECT_EQ(tall.label.width(), 289);
    EXPECT_GE(tall.check.top(), tall.label.bottom());
    EXPECT_GT(tall.ok.top(), tall.check.bottom());
    // The margin under OK stays 183 - 152 - 25 = 6 pixels however tall the box becomes.
    EXPECT_EQ(tall.size.height() - tall.ok.bottom() - 1, 183 - 152 - 25);
}

TEST(FrmMyMsgBox, CaptionsAndButtons)
{
    frmMyMsgBox box;
    box.Message = "m";
    box.IconType = mmiWarning;
    box.Form_Load();
    EXPECT_EQ(box.chkDontShow->text(), "Don't show this dialog again.");
    EXPECT_EQ(box.OKButton->text(), "OK");
    EXPECT_EQ(box.cmdCancel->text(), "Cancel");
    EXPECT_TRUE(box.lblMsg->wordWrap());
    EXPECT_FALSE(box.chkDontShow->isChecked());

    box.chkDontShow->setChecked(true);
    box.cmdCancel->click();
    EXPECT_EQ(box.Rtn, int(mmrCancel));

    // Form_Load clears the check box each time, so a reused box carries no earlier choice.
    box.Form_Load(); // the box opens again with the check box clear
    EXPECT_FALSE(box.chkDontShow->isChecked());
    box.chkDontShow->setChecked(true);
    box.OKButton->click();
    // A checked box plus OK answers mmrOKDontShow instead of mmrOK.
    EXPECT_EQ(box.Rtn, int(mmrOKDontShow));

    box.Form_Load();
    box.reject(); // Escape or the close box on a warning: Cancel
    EXPECT_EQ(box.Rtn, int(mmrCancel));

    box.IconType = mmiTips;
    box.Form_Load();
    box.chkDontShow->setChecked(true);
    box.reject(); // a tips box offers no Cancel: closing it is a plain OK
    EXPECT_EQ(box.Rtn, int(mmrOK));
}

// With no presenter nothing is shown. Warning and plain boxes count as Cancel, returning false
// with the flag unchanged, while a tips box counts as OK and sets the flag to mmrOK's value.
TEST_F(MyMsgBoxTest, WithoutAPresenterNothingIsShownAndWarningsAreCancelled)
{
    setMyMsgBoxPresenter(nullptr);
    int flag = 0;
    EXPECT_FALSE(MyMsgBoxNSettings(flag, QStringLiteral("Risky?"), {}, mmiWarning));
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(MyMsgBoxNSettings(flag, QStringLiteral("Plain?"), {}, 0));
    EXPECT_TRUE(MyMsgBoxNSettings(flag, QStringLiteral("A tip"), {}, mmiTips));
    EXPECT_EQ(flag, int(mmrOK));
    EXPECT_EQ(ui.count(), 0); // no failure was reported either
}

TEST(FrmMyMsgBox, RealDialogAnswersThroughMyMsgBox)
{
    resetLib();
    DialogMyMsgBoxPresenter dialog; // what the program's main installs
    MyMsgBoxPresenter* const prevPresenter = setMyMsgBoxPresenter(&dialog);
    QString seenTitle;
    bool seenCancel = true;
    bool closeOnly = false;
    // The zero-delay timer fires inside the modal box's event loop, so it inspects and answers the
    // dialog while MyMsgBoxNSettings below is still blocked in it.
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        auto* box = qobject_cast<frmMyMsgBox*>(w);
        if (!box) {
            // Closing whatever other modal widget is up lets the blocked call return instead of
            // hanging the test.
            if (w)
                w->close();
            ADD_FAILURE() << "no message box on screen";
            return;
        }
        seenTitle = box->windowTitle();
        seenCancel = box->cmdCancel->isVisible();
        // A dialog of a fixed size, without minimise and maximise hints: a window manager that
        // honours them draws the close button alone.
        closeOnly = box->windowType() == Qt::Dialog
                    && !(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
                    && box->minimumSize() == box->maximumSize();
        box->chkDontShow->setChecked(true);
        // Checked plus OK answers don't-show, which sets the flag to 1 below.
        box->OKButton->click();
    });
    int flag = 0;
    EXPECT_TRUE(MyMsgBoxNSettings(flag, "Real box", "", mmiTips));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(seenTitle, platform::programTitle());
    EXPECT_FALSE(seenCancel);
    EXPECT_TRUE(closeOnly);
    // Restored by hand, since a plain TEST has no fixture TearDown.
    setMyMsgBoxPresenter(prevPresenter);
}

TEST(FrmMyMsgBox, JapaneseBuildSwitchesTheFont)
{
    // The box reads captions and font from the table during Form_Load, so the table is emptied
    // right after.
    stringtable::install({{10, "Jp"}, {7000, "128"}, {7001, "Test Gothic"}, {1213, "jp-check"},
                          {1214, "jp-dialog"}, {3037, "jp-cancel"}, {3038, "jp-ok"}});
    frmMyMsgBox box;
    box.Message = "m";
    box.Title = "t";
    box.Form_Load();
    stringtable::install({});
    ASSERT_FALSE(box.font().families().isEmpty());
    EXPECT_EQ(box.font().families().first(), "Test Gothic");
    EXPECT_EQ(box.chkDontShow->font().families().first(), "Test Gothic");
    EXPECT_EQ(box.OKButton->text(), "jp-ok");
    EXPECT_EQ(box.chkDontShow->text(), "jp-check");
}
