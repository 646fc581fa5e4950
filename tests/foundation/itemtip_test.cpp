/*
 * Checks tooltip text for list rows. BuildItemTipText joins a row's text and its sub-items under
 * their column headers, in a format that depends on the list kind. ItemTip passes that text to a
 * cTooltip for the row under the pointer and rebuilds it only when that row changes. The later
 * checks cover pointer positions, event watching, and how the remembered row follows edits to the
 * model.
 */
#include <gtest/gtest.h>

#include "foundation/itemtip.h"
#include "foundation/tooltip.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTreeView>
#include <memory>

namespace {
// Headers as a result list shows them; a leading "^ " or "v " marks a sorted column and is dropped
// from the tip.
const QStringList kResultHeaders{QStringLiteral("Name"), QStringLiteral("In Folder"), QStringLiteral("v Duplicate #"),
                                 QStringLiteral("Size (Bytes)"), QStringLiteral("Date Modified"),
                                 QStringLiteral("File version")};
const QStringList kPathHeaders{QStringLiteral("Path"), QStringLiteral("Sub-folder"), QStringLiteral("^ Min. Size (KB)")};
} // namespace

TEST(BuildItemTipText, Texts)
{
    const QStringList resultSubs{QStringLiteral("/data/"), QStringLiteral("         3"), QStringLiteral("       120"),
                                 QStringLiteral("2024/01/02 03:04:05"), QStringLiteral("  ")};
    // Fields: list kind, headers, row text, sub-items, icon index, expected text. In the result
    // case the sort mark leaves "Duplicate #", padding inside values is kept, and the blank-only
    // last sub-item is left out. In the path cases the first sub-item reads as Exclude, icon 2
    // gives Sub-folder Yes and icon 1 No, and an empty Min. Size is left out. A folder list shows
    // the row text alone, and Other gives an empty row line but keeps its line break.
    const struct { ItemTipList kind; QStringList headers; QString row; QStringList subs; int icon; QString want; } cases[] = {
        {ItemTipList::ResultList, kResultHeaders, QStringLiteral("a.txt"), resultSubs, 0,
         QStringLiteral("Name: a.txt\r\nIn Folder: /data/\r\nDuplicate #:          3\r\nSize (Bytes):        120\r\n"
                        "Date Modified: 2024/01/02 03:04:05")},
        {ItemTipList::PathList, kPathHeaders, QStringLiteral("/home/u/;*.*"), {QStringLiteral("Yes"), QString()}, 2,
         QStringLiteral("Path: /home/u/;*.*\r\nExclude: Yes\r\nSub-folder: Yes")},
        {ItemTipList::PathList, kPathHeaders, QStringLiteral("/home/u/;*.jpg"), {QStringLiteral("No"), QStringLiteral("5")}, 1,
         QStringLiteral("Path: /home/u/;*.jpg\r\nExclude: No\r\nSub-folder: No\r\nMin. Size (KB): 5")},
        {ItemTipList::FolderList, {QStringLiteral("Folder")}, QStringLiteral("/data/"), {}, 0, QStringLiteral("/data/")},
        {ItemTipList::Other, {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("x"), {QStringLiteral("y")}, 0,
         QStringLiteral("\r\nB: y")},
        // More sub-items than headers: the missing header reads as empty.
        {ItemTipList::FolderList, {}, QStringLiteral("r"), {QStringLiteral("s")}, 0, QStringLiteral("r\r\n: s")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildItemTipText(c.kind, c.headers, c.row, c.subs, c.icon), c.want) << c.want.toStdString();
    // Both leading marks go, each together with its blank.
    EXPECT_EQ(WithoutSortMarks(QStringLiteral("^ v Size")), QStringLiteral("Size"));
}

TEST(ItemTip, RebuildsOnlyWhenTheRowChanges)
{
    QWidget form;
    auto* view = new QTreeView(&form);
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("^ Name"), QStringLiteral("In Folder"), QStringLiteral("File version")});
    for (const char* name : {"a.txt", "b.txt"})
        model.appendRow({new QStandardItem(QString::fromLatin1(name)), new QStandardItem(QStringLiteral("/d/")),
                         new QStandardItem(QString())});
    view->setModel(&model);
    view->setRootIsDecorated(false);
    view->resize(400, 300);
    form.show();

    cTooltip tip;
    ASSERT_TRUE(tip.Create(&form));
    ASSERT_TRUE(tip.AddTool(view, QString()));
    ItemTip itemTip(ItemTipList::ResultList);
    // Row 0 is hit through column 1, yet the tip names the whole row, so any cell of a row gives
    // the same text.
    const QPoint row0 = view->visualRect(model.index(0, 1)).center();
    const QPoint row1 = view->visualRect(model.index(1, 0)).center();
    const QPoint below(5, view->visualRect(model.index(1, 0)).bottom() + 40);

    // True means the text was rebuilt for a new row.
    EXPECT_TRUE(itemTip.ShowItemTip(row0, view, &tip));
    // "^ " is stripped from Name, and the empty "File version" cell adds no line.
    EXPECT_EQ(tip.ToolText(view), QStringLiteral("Name: a.txt\r\nIn Folder: /d/"));
    // Still row 0, three pixels along: the remembered row matches, so nothing is rebuilt.
    EXPECT_FALSE(itemTip.ShowItemTip(row0 + QPoint(3, 0), view, &tip));
    EXPECT_TRUE(itemTip.ShowItemTip(row1, view, &tip));
    EXPECT_EQ(tip.ToolText(view), QStringLiteral("Name: b.txt\r\nIn Folder: /d/"));
    // Below the rows: no text, and the same row gets its text again afterwards.
    EXPECT_FALSE(itemTip.ShowItemTip(below, view, &tip));
    EXPECT_EQ(tip.ToolText(view), QString());
    // The remembered row is cleared here, which is why the next call on row 1 rebuilds.
    EXPECT_FALSE(itemTip.rememberedRow().isValid());
    EXPECT_TRUE(itemTip.ShowItemTip(row1, view, &tip));
    EXPECT_EQ(tip.ToolText(view), QStringLiteral("Name: b.txt\r\nIn Folder: /d/"));

    // Watching the list: its pointer moves set the texts; a released tooltip object stops them.
    {
        ItemTip watcher(ItemTipList::FolderList);
        // From here the viewport's mouse-move events set the text, with no direct ShowItemTip
        // call.
        watcher.watch(view, &tip);
        QMouseEvent move(QEvent::MouseMove, QPointF(row0), QPointF(view->viewport()->mapToGlobal(row0)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        // In a folder list the row's own text has no header, while the other columns keep theirs.
        EXPECT_EQ(tip.ToolText(view), QStringLiteral("a.txt\r\nIn Folder: /d/"));
        auto released = std::make_unique<cTooltip>();
        watcher.setTooltip(released.get());
        released.reset();
        QApplication::sendEvent(view->viewport(), &move); // no tooltip object: nothing happens
    }

    // The remembered row follows its row; once removed it matches nothing.
    model.removeRow(0);
    // The remembered row was b.txt at row 1; removing the row above moves it to row 0.
    EXPECT_EQ(itemTip.rememberedRow().row(), 0);
    model.removeRow(0);
    // Removing b.txt itself leaves an invalid index.
    EXPECT_FALSE(itemTip.rememberedRow().isValid());
}
