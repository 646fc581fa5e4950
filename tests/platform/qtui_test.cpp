#include <gtest/gtest.h>

#include "platform/qtui.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

namespace {

// The input box with a prompt and a default text of the longest file name the file system
// allows: the dialog stays inside the screen and hands back the name unchanged.
TEST(QtUi, AnInputBoxForALongFileNameStaysInsideTheScreen)
{
    const QString name = QString(251, QLatin1Char('x')) + QStringLiteral(".bin");
    const QString prompt = QStringLiteral("Please type a new file name for \n/tmp/some/folder/") + name;
    int width = -1;
    const int screen = QApplication::primaryScreen()->availableGeometry().width();
    QString shownText;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        width = dlg->width();
        if (auto* edit = dlg->findChild<QLineEdit*>())
            shownText = edit->text();
        dlg->accept();
    });
    platform::QtUi ui;
    QString answer;
    ASSERT_TRUE(ui.inputBox(prompt, QStringLiteral("Rename"), name, answer));
    EXPECT_GT(width, 0);
    EXPECT_LE(width, screen);
    EXPECT_EQ(shownText, name);
    EXPECT_EQ(answer, name);
}

} // namespace
