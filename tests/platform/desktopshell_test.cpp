#include <gtest/gtest.h>

#include "platform/desktopshell.h"
#include "platform/nativepath.h"
#include "platform/scriptedui.h"
#include "support/tempdir.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace {

// Receives the addresses the desktop would be handed.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// A file is handed to the desktop by its bytes: a name that is not UTF-8 is percent-encoded
// byte for byte, not turned into another character.
TEST(DesktopShellTest, FilesAreHandedOverByTheirBytes)
{
    testing_support::TempTree tree;
    const QString odd = tree.writeBytes("caf\xe9 1.txt", "x");
    const QString plain = tree.write(QStringLiteral("plain.txt"), "x");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    platform::DesktopShell shell;
    EXPECT_TRUE(shell.openPath(odd));
    EXPECT_TRUE(shell.openPath(plain));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toEncoded(),
              "file://" + QUrl::toPercentEncoding(tree.path(), "/") + "/caf%E9%201.txt");
    EXPECT_EQ(catcher.urls[1].toLocalFile(), plain);
}

// What cannot be handed over is told, naming it: a path that is gone is never handed over, and
// a path the desktop does not take (no launcher) is said so.
TEST(DesktopShellTest, WhatCannotBeOpenedIsToldByName)
{
    testing_support::TempTree tree;
    const QString file = tree.write(QStringLiteral("here.txt"), "x");
    const QString folder = tree.mkdir(QStringLiteral("folder"));
    struct Case {
        const char* what;
        QString path;
        bool desktopTakesIt; // what the installed shell answers
        bool opened;
        QString title; // of the box; "" = no box
    };
    const Case cases[] = {
        {"a file", file, true, true, ""},
        {"a folder", folder, true, true, ""},
        {"a file that is gone", tree.abs("gone.txt"), true, false, "Not found"},
        {"a folder that is gone", tree.abs("gone/"), true, false, "Not found"},
        {"below a file", file + "/x", true, false, "Not found"},
        {"no program for it", file, false, false, "Cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScriptedUi ui;
        platform::UiGuard uiGuard(&ui);
        platform::RecordingShell rec;
        rec.result = c.desktopTakesIt;
        platform::ShellGuard shellGuard(&rec);
        EXPECT_EQ(platform::openPathOrTell(c.path), c.opened);
        // A path that is gone never reaches the desktop.
        EXPECT_EQ(rec.calls.size(), c.title == "Not found" ? 0 : 1);
        if (c.title.isEmpty()) {
            EXPECT_EQ(ui.count(), 0);
        } else {
            ASSERT_EQ(ui.count(), 1);
            EXPECT_EQ(ui.prompts()[0].title, c.title);
            EXPECT_TRUE(ui.prompts()[0].text.startsWith(c.path + "\r\n"))
                << ui.prompts()[0].text.toStdString();
        }
    }
    // The desktop's own hand-over refuses a path that is gone.
    EXPECT_FALSE(platform::DesktopShell().openPath(tree.abs("gone.txt")));
}

#include "desktopshell_test.moc"
