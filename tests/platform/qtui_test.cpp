#include <gtest/gtest.h>

#include "platform/qtui.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include <algorithm>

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

// A box naming a file of the longest name shows the whole name inside the screen; short words
// are shown exactly as given.
TEST(QtUi, AMessageBoxWithALongFileNameShowsItWholeInsideTheScreen)
{
    const QString name = QString(251, QLatin1Char('x')) + QStringLiteral(".bin");
    const QString text = QStringLiteral("Not every marked file was deleted.\n/tmp/a/") + name;
    int width = -1, widest = 0, labelWidth = -1;
    QString shown;
    const int screen = QApplication::primaryScreen()->availableGeometry().width();
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        shown = box->text();
        // The widest piece the label cannot break must fit the label, or the name is cut off.
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() != shown)
                continue;
            box->show();
            const QFontMetrics fm(label->font());
            QString pieces = shown;
            pieces.replace(QChar(char16_t(0x200B)), QLatin1Char(' '));
            for (const QString& piece : pieces.split(QRegularExpression(QStringLiteral("\\s+"))))
                widest = std::max(widest, fm.horizontalAdvance(piece));
            labelWidth = label->width();
        }
        box->accept();
    });
    platform::QtUi ui;
    ui.messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, QStringLiteral("Varnelo"));
    EXPECT_GT(width, 0);
    EXPECT_LE(width, screen);
    EXPECT_LE(widest, labelWidth);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Not every marked file was deleted.\n"))) << shown.toStdString();
    shown.remove(QChar(char16_t(0x200B)));
    EXPECT_EQ(shown, text);
}

// A short text under a longer title: the box is wide enough for the whole title, which the
// window manager would otherwise cut; and its frame offers nothing but closing.
TEST(QtUi, AMessageBoxIsWideEnoughForItsTitle)
{
    const struct {
        QString text, title;
    } cases[] = {
        {QStringLiteral("File can't be renamed."), QStringLiteral("Can't rename")},
        {QStringLiteral("x"), QStringLiteral("Include search result")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        int width = -1;
        QFont font;
        bool closeOnly = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            font = box->font();
            // A dialog of a fixed size, without minimise and maximise hints: a window manager
            // that honours them draws the close button alone.
            closeOnly = box->windowType() == Qt::Dialog
                        && !(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
                        && box->minimumSize() == box->maximumSize();
            box->accept();
        });
        platform::QtUi ui;
        ui.messageBox(c.text, platform::MsgButtons::OK, platform::MsgIcon::Exclamation, c.title);
        font.setBold(true);
        EXPECT_GE(width, QFontMetrics(font).horizontalAdvance(c.title) + 100);
        EXPECT_TRUE(closeOnly);
    }
}

} // namespace
