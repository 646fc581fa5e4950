#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace testing_support {

PrivateHome::PrivateHome()
{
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
    QFile::setPermissions(m_home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void setTestApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("VarneloTest"));
    QCoreApplication::setApplicationName(QStringLiteral("VarneloTest"));
}

} // namespace testing_support
