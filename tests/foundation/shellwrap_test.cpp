/*
 * Checks thin wrappers over the platform layer: splitting lists, file and folder dialogs answered
 * by a ScriptedUi, and opening files through a recording Shell. It also covers special folders,
 * registry reads, drive types and file versions. Each wrapper's result is compared with what the
 * scripted UI or the recording shell received.
 */
#include <gtest/gtest.h>

#include "foundation/shellwrap.h"
#include "platform/pefixture.h"
#include "platform/scriptedui.h"
#include "platform/shell.h"
#include "support/tempdir.h"

#include <QStandardPaths>

#include <sys/stat.h>

using namespace platform;
using testing_support::TempTree;

TEST(ShellWrap, SplitFirstItem)
{
    // The text before the first delimiter is returned and the rest is left in list. Without a
    // delimiter, or with an empty one, the item is empty and the list is unchanged.
    const struct { const char* list; const char* delim; const char* item; const char* rest; } cases[] = {
        {"a|b|c", "|", "a", "b|c"},
        {"abc", "|", "", "abc"},
        {"|x", "|", "", "x"},
        {"x|", "|", "x", ""},
        {"a, b", ", ", "a", "b"},
        {"abc", "", "", "abc"},
    };
    for (const auto& c : cases) {
        QString list = QString::fromUtf8(c.list);
        EXPECT_EQ(SplitFirstItem(list, QString::fromUtf8(c.delim)), QString::fromUtf8(c.item)) << c.list;
        EXPECT_EQ(list, QString::fromUtf8(c.rest)) << c.list;
    }
}

TEST(ShellWrap, FileDialogsReturnTheChosenPathUntouched)
{
    ScriptedUi s;
    UiGuard guard(&s);
    // Blanks at either end of the chosen path must survive.
    const QString chosen = QStringLiteral("/home/u/  session with blanks.Varnelo  ");
    s.expectText(chosen);
    // Description and pattern alternate, separated by NULs and closed by a double NUL.
    const QString filter = QStringLiteral("Varnelo Search Session (*.Varnelo)") + QChar(0) +
                           QStringLiteral("*.Varnelo") + QChar(0) + QStringLiteral("All Files") +
                           QChar(0) + QStringLiteral("*.*") + QChar(0) + QChar(0);
    EXPECT_EQ(ShowFileDialog(filter, nullptr, true, QStringLiteral("load"), QStringLiteral("Untitled.Varnelo"),
                             QStringLiteral("Varnelo"), QString()),
              chosen);
    // An empty scripted answer acts as cancel, so the dialog returns an empty string.
    s.expectText(QString()); // cancel
    // The third argument picks the kind: true gave an OpenFile prompt, false a SaveFile one.
    EXPECT_EQ(ShowFileDialog(QList<FileFilter>{}, nullptr, false, QStringLiteral("save"), QString(),
                             QStringLiteral("Varnelo"), QStringLiteral("/tmp")),
              QString());
    ASSERT_EQ(s.count(), 2);
    EXPECT_EQ(s.prompts()[0].kind, Prompt::Kind::OpenFile);
    EXPECT_EQ(s.prompts()[0].title, QStringLiteral("load"));
    EXPECT_EQ(s.prompts()[0].initialName, QStringLiteral("Untitled.Varnelo"));
    // The NUL-separated filter becomes description / pattern pairs; the closing NULs add none.
    const QList<FileFilter>& filters = s.prompts()[0].filters;
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].description, QStringLiteral("Varnelo Search Session (*.Varnelo)"));
    EXPECT_EQ(filters[0].patterns, QStringLiteral("*.Varnelo"));
    EXPECT_EQ(filters[1].description, QStringLiteral("All Files"));
    EXPECT_EQ(filters[1].patterns, QStringLiteral("*.*"));
    EXPECT_EQ(s.prompts()[1].kind, Prompt::Kind::SaveFile);
    EXPECT_EQ(s.prompts()[1].defaultExt, QStringLiteral("Varnelo"));
    // The last argument arrives as the prompt's detail, here a start folder.
    EXPECT_EQ(s.prompts()[1].detail, QStringLiteral("/tmp"));

    s.expectText(QStringLiteral("/data/photos"));
    EXPECT_EQ(BrowseForFolderByPath(nullptr, QStringLiteral("Select a folder"), QStringLiteral("/data")),
              QStringLiteral("/data/photos"));
    // With nothing left in the script the browse returns empty; prompt 2 is the call above.
    EXPECT_EQ(BrowseForFolderByPath(nullptr, QStringLiteral("Select a folder"), QString()), QString());
    EXPECT_EQ(s.prompts()[2].kind, Prompt::Kind::BrowseFolder);
    EXPECT_EQ(s.prompts()[2].detail, QStringLiteral("/data"));
}

TEST(ShellWrap, OpeningGoesThroughTheShellWithOneArgument)
{
    RecordingShell rec;
    Shell* prev = setShell(&rec);
    ShellOpen(QStringLiteral("/data/a file.txt"), nullptr);
    const QString odd = QStringLiteral("/data/x.txt\"; rm -rf ~ \"");
    // A path with quotes and a semicolon must reach the shell unchanged as a single argument, not
    // split into words.
    ShellOpen(QStringLiteral("/usr/bin/gedit"), nullptr, odd);
    ShowFileProperties(nullptr, QStringLiteral("/data/a file.txt"));
    // The previous shell is restored before the ASSERT, so a failure cannot leave the recorder
    // installed.
    setShell(prev);
    ASSERT_EQ(rec.calls.size(), 3);
    EXPECT_EQ(rec.calls[0].what, QStringLiteral("path"));
    EXPECT_EQ(rec.calls[0].target, QStringLiteral("/data/a file.txt"));
    EXPECT_EQ(rec.calls[1].what, QStringLiteral("program"));
    EXPECT_EQ(rec.calls[1].args, QStringList{odd});
    EXPECT_EQ(rec.calls[2].what, QStringLiteral("properties"));
}

TEST(ShellWrap, FoldersDrivesRegistryAndVersions)
{
    EXPECT_EQ(GetSpecialPath(5), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(GetSpecialPath(6), QString());
    EXPECT_EQ(GetProgramFilesFolder(), QStringLiteral("/opt"));
    // code starts at 0, so a non-zero value proves the failed lookup set an error code.
    long code = 0;
    EXPECT_EQ(GetRegKeyValue(RegRoot::LocalMachine, QStringLiteral("SOFTWARE"), QStringLiteral("x"), code), QString());
    EXPECT_NE(code, 0);

    TempTree t;
    // Neither the temporary folder nor an empty path counts as a hard drive.
    EXPECT_FALSE(IsHardDrive(t.path()));
    EXPECT_FALSE(IsHardDrive(QString()));

    const QString exe = t.write(QStringLiteral("app.exe"), testing_support::PeFixture({6, 1, 7601, 17514}).bytes);
    // The minor part 1 prints as "01"; the other parts print as plain numbers.
    EXPECT_EQ(GetFileVersion(exe), QStringLiteral("6.01.7601.17514"));
    EXPECT_EQ(GetFileVersion(t.write(QStringLiteral("readme.txt"), "text")), QString());
    const QString fifo = t.abs(QStringLiteral("pipe.dll"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A named pipe gives no version either.
    EXPECT_EQ(GetFileVersion(fifo), QString());
}
