/*
 * Tests switching widget fonts to a locale face when the string table selects it. A guard installs
 * the built-in table with entries 10, 7000 and 7001 replaced, and restores the built-in strings
 * when it is destroyed. The first tests cover the family-list helper, the
 * charset-to-writing-system mapping, the widget kinds and the skip masks. The others run
 * InitLocaleFont on a real main window and check which controls take the face and which keep their
 * own font.
 */
#include <gtest/gtest.h>

#include "foundation/stringtable.h"
#include "results/resultlistview.h"
#include "shell/frmmain.h"
#include "shell/localefont.h"

#include <QtWidgets>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeView>

using namespace localefont;

namespace {

// Installs the built-in table with the language and font entries replaced; puts the built-in
// table back at the end.
class TableGuard {
public:
    explicit TableGuard(const QString& language)
    {
        // Starting from the built-in table keeps every other string the window loads available.
        QHash<int, QString> t = stringtable::builtIn();
        t[10] = language;
        t[7000] = QStringLiteral("128");
        t[7001] = QStringLiteral("MS Gothic");
        stringtable::install(t);
    }
    ~TableGuard() { stringtable::install({}); }
};

// Only the first family is compared, because LocaleFamilies puts the face in front.
bool hasFace(const QWidget* w, const QString& face)
{
    return w->font().families().value(0) == face;
}

} // namespace

TEST(LocaleFont, FamiliesPutTheFaceFirstWithoutRepeats)
{
    // Repeats are removed regardless of case. The lower-case copy of the face and the second copy
    // of the first fallback are dropped, and the rest keep their order.
    EXPECT_EQ(LocaleFamilies(QStringLiteral("MS Gothic"),
                             {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("ms gothic"),
                              QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP")}),
              QStringList({QStringLiteral("MS Gothic"), QStringLiteral("Noto Sans CJK JP"),
                           QStringLiteral("IPAGothic")}));
    // An empty face adds nothing in front of the list.
    EXPECT_EQ(LocaleFamilies(QString(), {QStringLiteral("A")}), QStringList{QStringLiteral("A")});
    // Charset 128 gives the Japanese writing system and 0 gives Any.
    EXPECT_EQ(WritingSystemForCharset(128), QFontDatabase::Japanese);
    EXPECT_EQ(WritingSystemForCharset(0), QFontDatabase::Any);
}

TEST(LocaleFont, KindsAndSkips)
{
    // The controls are children of the form, so the form deletes them.
    QWidget form;
    auto* bar = new QProgressBar(&form);
    auto* menu = new QMenu(&form);
    auto* image = new QLabel(&form);
    // The image kind comes from the kKindProperty dynamic property; without it this label would be
    // Other.
    image->setProperty(kKindProperty, QStringLiteral("Image"));
    auto* view = new QTreeView(&form);
    auto* line = new QFrame(&form);
    // A plain QFrame counts as a line only with the HLine shape.
    line->setFrameShape(QFrame::HLine);
    auto* label = new QLabel(&form);
    EXPECT_EQ(KindOf(bar), ControlKind::ProgressBar);
    EXPECT_EQ(KindOf(menu), ControlKind::Menu);
    EXPECT_EQ(KindOf(image), ControlKind::Image);
    EXPECT_EQ(KindOf(view), ControlKind::ListView);
    EXPECT_EQ(KindOf(line), ControlKind::Line);
    EXPECT_EQ(KindOf(label), ControlKind::Other);
    // The main-window mask keeps list views and the dialog mask skips them. The dialog mask keeps
    // lines, and adding skipLines to the main-window mask skips them.
    EXPECT_FALSE(Skips(kMainWindowSkips, ControlKind::ListView));
    EXPECT_TRUE(Skips(kDialogSkips, ControlKind::ListView));
    EXPECT_FALSE(Skips(kDialogSkips, ControlKind::Line));
    EXPECT_TRUE(Skips(kMainWindowSkips | skipLines, ControlKind::Line));
}

TEST(LocaleFont, JapaneseBuildSwitchesTheMainWindowsControls)
{
    // Exactly "Jp" turns the switch on; the next test shows that other spellings do not.
    TableGuard jp(QStringLiteral("Jp"));
    frmMain w;
    InitLocaleFont(&w, kMainWindowSkips);
    const QString face = QStringLiteral("MS Gothic");
    // The list covers edits, buttons, labels, frames, lists, tabs, the status bar and a picture
    // box, so each kind that should switch is checked.
    for (QWidget* c : {static_cast<QWidget*>(w.PathWidgets().txtPath),
                       static_cast<QWidget*>(w.SearchWidgets().cmdSrch),
                       static_cast<QWidget*>(w.PathWidgets().Label1),
                       static_cast<QWidget*>(w.PathWidgets().frmSelPath),
                       static_cast<QWidget*>(w.SearchWidgets().lstSrchType),
                       static_cast<QWidget*>(w.ResultWidgets().tabMain),
                       static_cast<QWidget*>(w.StatusWidgets().StatusBar1),
                       static_cast<QWidget*>(w.StatusWidgets().msgBar),
                       static_cast<QWidget*>(w.PathWidgets().lstPath),
                       static_cast<QWidget*>(w.ResultWidgets().lstResult[5]),
                       static_cast<QWidget*>(w.TaskWidgets().PicPreview)}) {
        SCOPED_TRACE(c->objectName().toStdString());
        EXPECT_TRUE(hasFace(c, face));
    }
    // Menus, the progress bar (inside the switched status bar) and the images keep theirs.
    for (QWidget* c : {static_cast<QWidget*>(w.menuBar()), static_cast<QWidget*>(w.Menus().mnuFile),
                       static_cast<QWidget*>(w.StatusWidgets().pbMain),
                       static_cast<QWidget*>(w.TaskWidgets().imgPreview)}) {
        SCOPED_TRACE(c->objectName().toStdString());
        EXPECT_FALSE(hasFace(c, face));
    }
}

TEST(LocaleFont, OtherLanguagesKeepTheDesignFonts)
{
    // The comparison is exact: a case change, a trailing space or an empty entry all leave the
    // design fonts.
    for (const char* lang : {"En", "jp", "JP ", ""}) {
        TableGuard other(QString::fromLatin1(lang));
        frmMain w;
        // Capturing the font beforehand shows it is left untouched, not merely given some other
        // face.
        const QFont before = w.SearchWidgets().cmdSrch->font();
        InitLocaleFont(&w, kMainWindowSkips);
        EXPECT_EQ(w.SearchWidgets().cmdSrch->font(), before) << lang;
        EXPECT_FALSE(hasFace(w.PathWidgets().txtPath, QStringLiteral("MS Gothic"))) << lang;
    }
}
