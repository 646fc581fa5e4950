/*
 * Checks FindInList, a case-insensitive whole-text search whose result is a zero-based row for
 * list and combo boxes, a one-based row for tree views, and -1 for no match, another kind of
 * widget or null. It also checks FlashCtrl, which blinks a control through a caller-supplied wait,
 * returns at once when called for a control that is already flashing, and restores the caption or
 * palette afterwards.
 */
#include <gtest/gtest.h>

#include "foundation/widgetutil.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>

TEST(ListSearch, ListBoxesCountFromZeroListViewsFromOne)
{
    const QStringList items = {QStringLiteral("one"), QStringLiteral("abc"), QStringLiteral("ABC")};
    QListWidget box;
    box.addItems(items);
    QComboBox combo;
    combo.addItems(items);
    QTreeWidget view;
    for (const QString& s : items)
        view.addTopLevelItem(new QTreeWidgetItem(QStringList{s, QStringLiteral("other column")}));
    QStandardItemModel model;
    for (const QString& s : items)
        model.appendRow({new QStandardItem(QStringLiteral("x")), new QStandardItem(s)});
    QTreeView secondColumnView; // compares the first column only
    secondColumnView.setModel(&model);

    // Both "abc" and "ABC" match; the first row wins, so the answer is 1, not 2.
    EXPECT_EQ(FindInList(&box, QStringLiteral("ABC")), 1);
    EXPECT_EQ(FindInList(&combo, QStringLiteral("Abc")), 1);
    // The match is tree row 1, counted from one, so the answer is 2.
    EXPECT_EQ(FindInList(&view, QStringLiteral("abc")), 2);
    EXPECT_EQ(FindInList(&view, QStringLiteral("one")), 1);
    EXPECT_EQ(FindInList(&box, QStringLiteral("missing")), -1);
    EXPECT_EQ(FindInList(&view, QStringLiteral("other column")), -1);
    // Only the model's first column is compared, so "abc" in the second column is not found, while
    // "X" matches "x" in row 1.
    EXPECT_EQ(FindInList(&secondColumnView, QStringLiteral("abc")), -1);
    EXPECT_EQ(FindInList(&secondColumnView, QStringLiteral("X")), 1);
    QLineEdit notAList;
    EXPECT_EQ(FindInList(&notAList, QStringLiteral("abc")), -1);
    EXPECT_EQ(FindInList(nullptr, QStringLiteral("abc")), -1);
}

TEST(Flash, SecondFlashOfAButtonLeavesItsCaption)
{
    QPushButton button(QStringLiteral("&Add"));
    int waits = 0;
    QStringList seen;
    std::function<void(double)> wait = [&](double seconds) {
        EXPECT_DOUBLE_EQ(seconds, 0.5);
        seen << button.text();
        if (waits++ == 0)
            FlashCtrl(&button, wait); // started again while the first flash runs: returns at once
    };
    FlashCtrl(&button, wait);
    // Four waits of half a second: caption blank, back, blank, back; the nested call adds none.
    EXPECT_EQ(waits, 4);
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("&Add"), QString(), QStringLiteral("&Add")}));
    EXPECT_EQ(button.text(), QStringLiteral("&Add"));
    FlashCtrl(&button, [](double) {}); // and it can flash again afterwards
    EXPECT_EQ(button.text(), QStringLiteral("&Add"));
}

TEST(Flash, OtherControlsGetTheirColoursBack)
{
    QLineEdit plain;
    QLineEdit coloured;
    QPalette own = coloured.palette();
    own.setColor(QPalette::Base, Qt::yellow);
    coloured.setPalette(own);
    for (QLineEdit* edit : {&plain, &coloured}) {
        const bool hadOwn = edit->testAttribute(Qt::WA_SetPalette);
        const QColor base = edit->palette().color(QPalette::Base);
        const QColor flash = edit->palette().color(QPalette::Highlight);
        int waits = 0;
        std::function<void(double)> wait = [&](double) {
            // Even waits fall where Base shows the Highlight colour; the nested call each wait
            // makes must return without waiting.
            if (waits++ % 2 == 0) {
                EXPECT_EQ(edit->palette().color(QPalette::Base), flash);
            }
            FlashCtrl(edit, wait);
        };
        FlashCtrl(edit, wait);
        EXPECT_EQ(waits, 4);
        EXPECT_EQ(edit->palette().color(QPalette::Base), base);
        // Whether the widget had its own palette is restored as well, so a palette set by the
        // caller survives and an inherited one stays inherited.
        EXPECT_EQ(edit->testAttribute(Qt::WA_SetPalette), hadOwn);
        EXPECT_FALSE(edit->autoFillBackground());
    }
}

TEST(Flash, ControlDeletedDuringTheFlash)
{
    auto* button = new QPushButton(QStringLiteral("Go"));
    int waits = 0;
    // Once the control is deleted during the first wait, the flash stops there without touching it
    // again.
    FlashCtrl(button, [&](double) {
        ++waits;
        delete button;
    });
    EXPECT_EQ(waits, 1);
    // A null control never reaches the wait.
    FlashCtrl(nullptr, [&](double) { ++waits; });
    EXPECT_EQ(waits, 1);
}
