#include <gtest/gtest.h>

#include "platform/desktopshell.h"
#include "platform/nativepath.h"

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
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    platform::DesktopShell shell;
    shell.openPath(platform::fromNative("/data/caf\xe9 1.txt"));
    shell.openPath(QStringLiteral("/data/plain.txt"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0].toEncoded(), QByteArray("file:///data/caf%E9%201.txt"));
    EXPECT_EQ(catcher.urls[1].toLocalFile(), QStringLiteral("/data/plain.txt"));
}

#include "desktopshell_test.moc"
