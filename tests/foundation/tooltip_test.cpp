/*
 * Drives cTooltip through a small shown form and synthetic ToolTip help events. It checks that
 * tools exist only after Create, that each widget is added once and leaves the set when it is
 * destroyed, and that errors go to the installed Ui as prompts. The shown text is compared with
 * TipDisplayText for the same font and width, and TipLines is checked on its own for line breaks
 * and wrapping within a pixel width.
 */
#include <gtest/gtest.h>

#include "foundation/tooltip.h"
#include "platform/scriptedui.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using namespace platform;

namespace {

// Three children owned by one shown top-level widget, so the tooltip has a live form to attach to
// and a test may delete a child early.
struct Form {
    QWidget form;
    QPushButton* button = new QPushButton(QStringLiteral("Search"), &form);
    QPushButton* other = new QPushButton(QStringLiteral("Other"), &form);
    QListWidget* list = new QListWidget(&form);
    Form()
    {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(button);
        layout->addWidget(other);
        layout->addWidget(list);
        form.resize(300, 300);
        form.show();
    }
};

// Sends the hover request the platform sends after the pointer rests on w.
void hover(QWidget* w)
{
    // The global position is derived from the local one, as a real hover carries both.
    const QPoint at(5, 5);
    QHelpEvent e(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &e);
}

} // namespace

TEST(cTooltip, ToolsAreAddedOnceAndNothingWorksBeforeCreate)
{
    ScriptedUi ui;
    UiGuard g(&ui);
    Form f;
    cTooltip tip;
    // Before Create the add fails, and the prompt count checked below shows that it reports
    // nothing.
    EXPECT_FALSE(tip.AddTool(f.button, QStringLiteral("x")));
    EXPECT_EQ(tip.ToolCount(), 0);
    ASSERT_TRUE(tip.Create(&f.form));
    EXPECT_TRUE(tip.Create(&f.form));
    EXPECT_TRUE(tip.AddTool(f.button, QStringLiteral("first")));
    // A second add of the same widget is refused and keeps the first text, as the ToolText check
    // shows.
    EXPECT_FALSE(tip.AddTool(f.button, QStringLiteral("second")));
    EXPECT_TRUE(tip.AddTool(f.list, QString()));
    EXPECT_EQ(tip.ToolCount(), 2);
    EXPECT_EQ(tip.ToolText(f.button), QStringLiteral("first"));

    // A control that was never added stays out.
    tip.ToolText(f.other, QStringLiteral("ignored"));
    EXPECT_FALSE(tip.IsTool(f.other));
    EXPECT_EQ(tip.ToolText(f.other), QString());
    EXPECT_EQ(tip.ToolCount(), 2);
    EXPECT_EQ(ui.count(), 0);

    // A destroyed widget leaves the tools: the count drops from 2 to 1 because only the button was
    // a tool.
    delete f.other;
    delete f.button;
    EXPECT_EQ(tip.ToolCount(), 1);
}

TEST(cTooltip, NullFormAndControlAreReported)
{
    ScriptedUi ui;
    UiGuard g(&ui);
    cTooltip tip;
    EXPECT_FALSE(tip.Create(nullptr));
    QWidget form;
    ASSERT_TRUE(tip.Create(&form));
    EXPECT_FALSE(tip.AddTool(nullptr, QStringLiteral("x")));
    // Each null argument yields one prompt, in call order.
    ASSERT_EQ(ui.count(), 2);
    EXPECT_TRUE(ui.prompts()[0].text.startsWith(QStringLiteral("cTooltip Create error.\r\n")));
    EXPECT_TRUE(ui.prompts()[1].text.startsWith(QStringLiteral("AddTool error.\r\n")));
}

TEST(cTooltip, HoverShowsThePlainTextOfTheTool)
{
    Form f;
    cTooltip tip;
    ASSERT_TRUE(tip.Create(&f.form));
    tip.DelayTime(2, 20000);
    tip.MaxTipWidth(360);
    EXPECT_EQ(tip.autoPopTime(), 20000);
    EXPECT_EQ(tip.maxTipWidth(), 360);
    const QString text = QStringLiteral("Name: <b>a</b> & b.txt\r\nSize: 10");
    tip.AddTool(f.button, text);
    tip.AddTool(f.list, QStringLiteral("row text"));

    hover(f.button);
    ASSERT_TRUE(QToolTip::isVisible());
    // The shown text escapes the markup characters and drops the carriage return, so a name with
    // angle brackets or an ampersand appears literally.
    EXPECT_EQ(QToolTip::text(), TipDisplayText(text, QToolTip::font(), 360));
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("&lt;b&gt;a&lt;/b&gt; &amp; b.txt")));
    EXPECT_FALSE(QToolTip::text().contains(QLatin1Char('\r')));
    EXPECT_TRUE(TipDisplayText(QStringLiteral("Size:        120"), QToolTip::font(), 360)
                    .contains(QStringLiteral("Size:        120"))); // blanks kept

    // A long text wraps at the width set.
    tip.ToolText(f.button, QStringLiteral("/home/user/some folder/") + QStringLiteral("long name ").repeated(30));
    hover(f.button);
    QWidget* label = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            label = w;
    ASSERT_NE(label, nullptr);
    // The 40 pixels leave room for the label's margins around the 360-pixel text width; more than
    // three line heights proves the text wrapped.
    EXPECT_LE(label->sizeHint().width(), 360 + 40);
    EXPECT_GT(label->sizeHint().height(), 3 * QFontMetrics(QToolTip::font()).height());

    // A list's hover requests arrive at its viewport; a new text shows at once.
    hover(f.list->viewport());
    EXPECT_EQ(QToolTip::text(), TipDisplayText(QStringLiteral("row text"), QToolTip::font(), 360));
    // Changing the text of the tool whose tip is showing updates the visible tip at once, and an
    // empty text hides it within two seconds.
    tip.ToolText(f.list, QStringLiteral("next row"));
    EXPECT_EQ(QToolTip::text(), TipDisplayText(QStringLiteral("next row"), QToolTip::font(), 360));
    tip.ToolText(f.list, QString());
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    // A tool with an empty text shows nothing.
    hover(f.list->viewport());
    EXPECT_FALSE(QToolTip::isVisible());
}

TEST(TipLines, LineBreaksAndWrapping)
{
    const QFont font = QToolTip::font();
    const QFontMetrics fm(font);
    // Each of CRLF, LF and CR ends a line.
    EXPECT_EQ(TipLines(QStringLiteral("a\r\nb\nc\rd"), font, -1),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(TipLines(QStringLiteral("short\r\n\r\nline"), font, 360),
              (QStringList{QStringLiteral("short"), QString(), QStringLiteral("line")}));

    // One text with spaces and one path with none: both must wrap within 360 pixels, and the
    // joined lines with blanks removed must equal the input, so wrapping drops only blanks and may
    // break inside a word.
    const QString words = QStringLiteral("word ").repeated(60).trimmed();
    const QString path = QStringLiteral("/home/user/") + QStringLiteral("x").repeated(200) + QStringLiteral(".txt");
    for (const QString& text : {words, path}) {
        const QStringList lines = TipLines(text, font, 360);
        EXPECT_GT(lines.size(), 1);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), 360) << line.toStdString();
        EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QString(text).remove(QLatin1Char(' ')));
    }
}
