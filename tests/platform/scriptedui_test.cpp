/*
 * Checks ScriptedUi, which answers a message box from a queue of expected answers and otherwise
 * gives a cautious answer, logging every prompt. Through UiGuard it becomes what ui() reaches. The
 * last test checks what ui() and shell() do when nothing is installed.
 */
#include <gtest/gtest.h>

#include "platform/scriptedui.h"
#include "platform/shell.h"

using namespace platform;

TEST(ScriptedUi, QueuedAnswersThenCautiousFallback)
{
    ScriptedUi s;
    // From here ui() reaches s, so the queued Yes comes back for "Really delete?".
    UiGuard g(&s);
    s.expectMessage(ansYes, QStringLiteral("delete"));
    EXPECT_EQ(ui().messageBox(QStringLiteral("Really delete?"), MsgButtons::YesNo, MsgIcon::Question, {}), ansYes);
    // Nothing queued: each kind of box gets its cautious answer.
    const struct { MsgButtons b; int want; } cases[] = {
        {MsgButtons::OK, ansOK},          {MsgButtons::OKCancel, ansCancel},
        {MsgButtons::YesNo, ansNo},       {MsgButtons::YesNoCancel, ansNo},
        {MsgButtons::AbortRetryIgnore, ansAbort}, {MsgButtons::RetryCancel, ansCancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui().messageBox(QStringLiteral("x"), c.b, MsgIcon::None, {}), c.want);
    // Seven prompts are logged in the order asked: the first scripted, the other six answered by
    // fallback.
    ASSERT_EQ(s.count(), 7);
    EXPECT_TRUE(s.prompts()[0].scripted);
    EXPECT_FALSE(s.prompts()[1].scripted);
}

TEST(ScriptedUi, AnswerForAnotherTextIsNotUsed)
{
    ScriptedUi s;
    s.expectMessage(ansOK, QStringLiteral("expected text"));
    // Called on s directly, the answer queued for another text is not used: the OKCancel box gets
    // Cancel and the answer stays pending.
    EXPECT_EQ(s.messageBox(QStringLiteral("other"), MsgButtons::OKCancel, MsgIcon::None, {}), ansCancel);
    EXPECT_EQ(s.pending(), 1);
}

TEST(ScriptedUi, TextPrompts)
{
    ScriptedUi s;
    QString answer = QStringLiteral("unchanged");
    EXPECT_FALSE(s.inputBox(QStringLiteral("Name?"), {}, QStringLiteral("a"), answer));
    EXPECT_EQ(answer, QStringLiteral("unchanged"));
    // A queued text comes back verbatim, trailing blank included. The folder dialog after it finds
    // the queue empty and returns an empty string.
    s.expectText(QStringLiteral("/tmp/x "));
    EXPECT_EQ(s.openFileDialog(QStringLiteral("Open"), {}, {}, {}), QStringLiteral("/tmp/x "));
    EXPECT_EQ(s.browseForFolder(QStringLiteral("Folder"), QStringLiteral("/")), QString());
}

TEST(NothingInstalled, BoxesAnswerCautiouslyDialogsCancelAndTheShellRefuses)
{
    UiGuard noUi(nullptr);
    // setShell returns the shell it replaces, and that shell is put back at the end. Only EXPECT
    // checks lie in between, so the restore always runs.
    Shell* const prevShell = setShell(nullptr);
    const struct { MsgButtons b; int want; } cases[] = {
        {MsgButtons::OK, ansOK},          {MsgButtons::OKCancel, ansCancel},
        {MsgButtons::YesNo, ansNo},       {MsgButtons::YesNoCancel, ansNo},
        {MsgButtons::AbortRetryIgnore, ansAbort}, {MsgButtons::RetryCancel, ansCancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui().messageBox(QStringLiteral("x"), c.b, MsgIcon::Question, {}), c.want);
    QString answer = QStringLiteral("kept");
    EXPECT_FALSE(ui().inputBox(QStringLiteral("name?"), {}, QStringLiteral("default"), answer));
    EXPECT_EQ(answer, QStringLiteral("kept"));
    // With no UI installed, every dialog returns an empty string, and each shell call below
    // returns false.
    EXPECT_EQ(ui().openFileDialog({}, {}, QStringLiteral("/tmp"), {}), QString());
    EXPECT_EQ(ui().saveFileDialog({}, {}, QStringLiteral("/tmp"), QStringLiteral("a"), {}), QString());
    EXPECT_EQ(ui().browseForFolder({}, QStringLiteral("/tmp")), QString());

    EXPECT_FALSE(shell().openAddress(QStringLiteral("https://example.org/")));
    EXPECT_FALSE(shell().openPath(QStringLiteral("/tmp")));
    EXPECT_FALSE(shell().startProgram(QStringLiteral("/bin/true"), {}));
    EXPECT_FALSE(shell().showProperties(QStringLiteral("/tmp")));
    setShell(prevShell);
}
