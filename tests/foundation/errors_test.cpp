/*
 * Checks the error boxes and error numbers. ReportError builds a Yes/No box from a caption, a
 * description line with the number, and a fixed tail from the string table, and opens the support
 * page through the shell only when the answer is Yes. A support page that fails to open adds one
 * more box. NavigateURL opens only web and mail addresses, and AskReadError offers
 * Abort/Retry/Ignore. Errno values and QFileDevice errors map onto numbers that ErrDescription
 * turns into text; each test installs its own scripted Ui and recording shell through Boxes.
 */
#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "foundation/navigate.h"
#include "foundation/stringtable.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "support/tempdir.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>

using namespace platform;

namespace {

// Installs a fresh scripted Ui and recording shell for one test.
struct Boxes {
    // The ui and shell members are declared before their guards, so the guards are built after
    // them and destroyed first, before the objects they point at go away.
    ScriptedUi ui;
    RecordingShell shell;
    UiGuard uiGuard{&ui};
    ShellGuard shellGuard{&shell};
};

// Builds the fixed ending expected after the description line, with resource string 5004 in its
// middle.
QString tail()
{
    return QStringLiteral("\r\nIf the error persists, please contact us at ") + LoadResString(5004) +
           QStringLiteral(" by providing the above information, operating system (with screen "
                          "shots). \r\nDo you want to visit customer support web page?");
}

} // namespace

TEST(ReportError, MessageTextTitleButtonsAndIcon)
{
    // The empty caption makes the text begin with the line break, and a number with no description
    // of its own falls back to the generic description.
    const struct { int number; QString caption; QString secondLine; } cases[] = {
        {53, QStringLiteral("ExecSrch Error."), QStringLiteral("Description: File not found(#53)")},
        {70, QString(), QStringLiteral("Description: Permission denied(#70)")},
        {-2147024894, QStringLiteral("x"),
         QStringLiteral("Description: Application-defined or object-defined error(#-2147024894)")},
    };
    for (const auto& c : cases) {
        Boxes b;
        ReportError(c.number, c.caption);
        ASSERT_EQ(b.ui.count(), 1);
        const Prompt& p = b.ui.prompts()[0];
        EXPECT_EQ(p.text, c.caption + QStringLiteral("\r\n") + c.secondLine + tail());
        EXPECT_EQ(p.title, QStringLiteral("Error"));
        EXPECT_EQ(p.buttons, MsgButtons::YesNo);
        EXPECT_EQ(p.icon, MsgIcon::Exclamation);
    }
}

TEST(ReportError, YesOpensTheSupportPageOnceNoOpensNothing)
{
    {
        Boxes b;
        // With no scripted answer, the box is not taken as Yes, so the shell is never called.
        ReportError(53, QStringLiteral("c"));
        EXPECT_TRUE(b.shell.calls.isEmpty());
    }
    {
        Boxes b;
        b.ui.expectMessage(ansYes);
        ReportError(53, QStringLiteral("c"));
        ASSERT_EQ(b.shell.calls.size(), 1);
        EXPECT_EQ(b.shell.calls[0].what, QStringLiteral("address"));
        // The page opened is resource string 5002, and no further box follows a successful open.
        EXPECT_EQ(b.shell.calls[0].target, LoadResString(5002));
        EXPECT_EQ(b.ui.count(), 1);
    }
}

TEST(ReportError, SupportPageThatCannotOpenIsReportedOnceWithoutLooping)
{
    Boxes b;
    // With the shell failing, the first Yes leads to a single NavigateURL error box; the third
    // scripted Yes is never used, so the failure does not ask again or loop.
    b.shell.result = false;
    b.ui.expectMessage(ansYes);
    b.ui.expectMessage(ansYes);
    b.ui.expectMessage(ansYes);
    ReportError(57, QStringLiteral("c"));
    ASSERT_EQ(b.ui.count(), 2);
    EXPECT_TRUE(b.ui.prompts()[1].text.startsWith(QStringLiteral("NavigateURL Error\r\n")));
    EXPECT_EQ(b.shell.calls.size(), 1);
}

TEST(ReportError, MissingStringsLeaveTheirPieceEmpty)
{
    Boxes b;
    stringtable::install({{10, QStringLiteral("En")}});
    // With only string 10 present, every other piece read from the table comes out empty:
    // "Description: ", "(#", ")" and most of the tail drop away, leaving the caption, the
    // description and the bare number.
    ReportError(53, QStringLiteral("c"));
    // The table is reset before the assertions, so an ASSERT that returns early cannot leave the
    // reduced table in place for later tests.
    stringtable::install({});
    ASSERT_EQ(b.ui.count(), 1);
    EXPECT_EQ(b.ui.prompts()[0].text, QStringLiteral("c\r\nFile not found53\r\n\r\n"));
}

TEST(NavigateURL, OpensOnlyWebAndMailAddresses)
{
    Boxes b;
    EXPECT_TRUE(NavigateURL(QStringLiteral("mailto:support@example.com")));
    EXPECT_TRUE(NavigateURL(QStringLiteral("https://www.example.com/?from=exe")));
    EXPECT_FALSE(NavigateURL(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(NavigateURL(QString()));
    // The shell is called only for the two accepted addresses, and each refused one shows a
    // NavigateURL error box instead.
    EXPECT_EQ(b.shell.calls.size(), 2);
    ASSERT_EQ(b.ui.count(), 2);
    EXPECT_TRUE(b.ui.prompts()[0].text.startsWith(QStringLiteral("NavigateURL Error\r\n")));
}

TEST(AskReadError, TextAndAnswers)
{
    Boxes b;
    b.ui.expectMessage(ansRetry);
    b.ui.expectMessage(ansIgnore);
    EXPECT_EQ(AskReadError(57, QStringLiteral("/data/a b.bin")), ansRetry);
    EXPECT_EQ(AskReadError(57, QStringLiteral("/data/a b.bin")), ansIgnore);
    // Once the script runs out, the answer is Abort.
    EXPECT_EQ(AskReadError(57, QStringLiteral("/data/a b.bin")), ansAbort); // unscripted: cautious
    const Prompt& p = b.ui.prompts()[0];
    EXPECT_EQ(p.text, QStringLiteral("Error 57: Device I/O error\r\n/data/a b.bin\r\nRetry to execute the "
                                     "statement once, ignore to skip the current statement, cancel to skip "
                                     "the current file group."));
    EXPECT_EQ(p.buttons, MsgButtons::AbortRetryIgnore);
    EXPECT_EQ(p.icon, MsgIcon::Critical);
    EXPECT_EQ(p.title, programTitle());
}

TEST(ErrorModel, ErrnoAndDescriptions)
{
    // Several errno values share a number: EACCES, EPERM and EROFS all give 70, and ENOSPC and
    // EDQUOT both give 61.
    const struct { int err; int number; const char* text; } cases[] = {
        {ENOENT, 53, "File not found"},      {EACCES, 70, "Permission denied"},
        {EPERM, 70, "Permission denied"},    {EROFS, 70, "Permission denied"},
        {ENOTDIR, 76, "Path not found"},     {EEXIST, 58, "File already exists"},
        {ENOSPC, 61, "Disk full"},           {EDQUOT, 61, "Disk full"},
        {EIO, 57, "Device I/O error"},       {ENOMEM, 7, "Out of memory"},
        {EISDIR, 75, "Path/File access error"}, {EBUSY, 75, "Path/File access error"},
        {EMFILE, 67, "Too many files"},      {ENFILE, 67, "Too many files"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrNumberFromErrno(c.err), c.number) << c.err;
        EXPECT_EQ(ErrDescription(c.number), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(ErrDescription(52), QStringLiteral("Bad file name or number"));
    EXPECT_EQ(ErrDescription(429), QStringLiteral("ActiveX component can't create object"));
    EXPECT_EQ(ErrDescription(5), QStringLiteral("Invalid procedure call or argument"));
    EXPECT_EQ(ErrDescription(12345), QStringLiteral("Application-defined or object-defined error"));
    // what() joins the description and the path with ": ".
    EXPECT_EQ(QString::fromStdString(AppError(53, QStringLiteral("/x")).what()), QStringLiteral("File not found: /x"));
}

TEST(ErrorModel, QtFileErrors)
{
    EXPECT_EQ(ErrNumberFromFileError(QFileDevice::NoError), 0);
    EXPECT_EQ(ErrNumberFromFileError(QFileDevice::ReadError), 57);
    EXPECT_EQ(ErrNumberFromFileError(QFileDevice::ResourceError), 61);
    EXPECT_EQ(ErrNumberFromFileError(QFileDevice::PermissionsError), 70);
    // OpenError on its own is not enough; the errno passed as the second argument picks the
    // number, here 53 from ENOENT.
    EXPECT_EQ(ErrNumberFromFileError(QFileDevice::OpenError, ENOENT), 53);

    testing_support::TempTree t;
    const QString file = t.write(QStringLiteral("file.txt"), "x");
    // QFile::link takes the target first and the link name second: dangling points at a missing
    // file, and loop points at itself.
    ASSERT_TRUE(QFile::link(t.abs(QStringLiteral("nowhere")), t.abs(QStringLiteral("dangling"))));
    ASSERT_TRUE(QFile::link(t.abs(QStringLiteral("loop")), t.abs(QStringLiteral("loop"))));
    // A missing file gives 53, while a missing folder or a path under a file gives 76; a dangling
    // link counts as a missing file, and a self-looping link or a folder gives 75.
    const struct { QString path; int number; } opens[] = {
        {t.abs(QStringLiteral("missing.txt")), 53},
        {t.abs(QStringLiteral("nofolder/missing.txt")), 76},
        {file + QStringLiteral("/under-a-file"), 76},
        {t.abs(QStringLiteral("dangling")), 53}, // a link to nothing: the file is not found
        {t.abs(QStringLiteral("loop")), 75},
        {t.path(), 75},                          // a folder is no file to read
    };
    for (const auto& c : opens) {
        QFile f(c.path);
        EXPECT_FALSE(f.open(QIODevice::ReadOnly)) << c.path.toStdString();
        EXPECT_EQ(ErrNumberFromFile(f), c.number) << c.path.toStdString();
    }
    // Root can read a file whatever its permission bits, so the locked-file check runs only for
    // other users.
    if (getuid() != 0) {
        const QString locked = t.write(QStringLiteral("locked.txt"), "x");
        // Leaving only the owner write bit removes every read bit, so the open fails with 70.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        QFile f(locked);
        EXPECT_FALSE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(ErrNumberFromFile(f), 70);
    }
}
