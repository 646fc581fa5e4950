// Main of every test program: runs headless, with HOME and the XDG folders pointed at a private
// temporary folder, so that no test reads or writes the user's settings, trash or data; installs
// a cautious scripted Ui and a recording shell, so that nothing is shown or opened.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "platform/scriptedui.h"
#include "platform/shell.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const QByteArray h = QFile::encodeName(home.path());
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_RUNTIME_DIR", h + "/run");
    QDir(home.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VarneloTest"));
    QApplication::setApplicationName(QStringLiteral("VarneloTest"));

    platform::ScriptedUi ui;
    platform::RecordingShell shell;
    platform::setUi(&ui);
    platform::setShell(&shell);

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    platform::setUi(nullptr);
    platform::setShell(nullptr);
    return rc;
}
