/*
 * Prepares the process for a test main. PrivateHome points HOME and the XDG folders into its
 * temporary folder and must exist before the application object. runTestsWithScriptedServices
 * installs scripted services around RUN_ALL_TESTS. loadedGuiLibrary scans the process's memory
 * mappings.
 */
#include "support/testenv.h"

#include "platform/scriptedui.h"
#include "platform/shell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace testing_support {

PrivateHome::PrivateHome()
{
    // Set before the validity check, so the platform is offscreen even when the home folder could
    // not be made.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!m_home.isValid())
        return;
    const QByteArray h = QFile::encodeName(m_home.path());
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    qputenv("XDG_RUNTIME_DIR", h + "/run");
    QDir(m_home.path()).mkpath(QStringLiteral("run"));
    // The runtime folder is made owner-only, as the XDG rules ask of it.
    QFile::setPermissions(m_home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void setTestApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("VarneloTest"));
    QCoreApplication::setApplicationName(QStringLiteral("VarneloTest"));
}

int runTestsWithScriptedServices(int& argc, char** argv)
{
    platform::ScriptedUi ui;
    platform::RecordingShell shell;
    platform::setUi(&ui);
    platform::setShell(&shell);

    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    // ui and shell are locals, so they are uninstalled before they go out of scope.
    platform::setUi(nullptr);
    platform::setShell(nullptr);
    return rc;
}

QString loadedGuiLibrary(bool qtGuiAllowed)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    const QByteArray loaded = maps.readAll();
    for (const char* lib : {"libQt6Widgets", "libQt6Gui"})
        if (loaded.contains(lib) && !(qtGuiAllowed && QByteArrayView(lib) == "libQt6Gui"))
            return QString::fromLatin1(lib);
    return {};
}

} // namespace testing_support
