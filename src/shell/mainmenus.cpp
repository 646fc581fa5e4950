/*
 * Turns the static menu tree into live Qt menus and actions on the main window, and later gives
 * them their texts. Build must run first: it records the window, creates one QMenu per tree menu
 * and one QAction per entry, and stores the pointers of the listed names in MainMenus' public
 * fields through name-keyed lookup tables. SetCaptions walks the same tree again and finds each
 * menu and action among the window's children by object name, so it can be called again whenever
 * captions must be reloaded, without rebuilding.
 */
#include "shell/mainmenus.h"

#include "foundation/stringtable.h"
#include "shell/formhelpers.h"
#include "shell/maincaptions.h"
#include "shell/mainhelp.h"
#include "shell/mainmenu.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

void MainMenus::Build(QMainWindow& window, MainHelp& help)
{
    // SetCaptions dereferences m_window, so it must not run before Build.
    m_window = &window;
    // Maps each object name to the address of its field, so the loop below can fill the field by
    // lookup; value() returns null for a name not listed, such as a separator, which then gets no
    // field.
    QHash<QString, QAction**> actionSlots = {
        {QStringLiteral("mnuOptions"), &mnuOptions},
        {QStringLiteral("MnuQuit"), &MnuQuit},
        {QStringLiteral("mnuSrch"), &mnuSrch},
        {QStringLiteral("mnuNewSrch"), &mnuNewSrch},
        {QStringLiteral("mnuLoadResultList"), &mnuLoadResultList},
        {QStringLiteral("mnuSaveResultList"), &mnuSaveResultList},
        {QStringLiteral("mnuSaveAsResultList"), &mnuSaveAsResultList},
        {QStringLiteral("mnuOpen"), &mnuOpen},
        {QStringLiteral("mnuOpenEditor"), &mnuOpenEditor},
        {QStringLiteral("mnuOpenFolder"), &mnuOpenFolder},
        {QStringLiteral("mnuPropPage"), &mnuPropPage},
        {QStringLiteral("mnuShowVer"), &mnuShowVer},
        {QStringLiteral("mnuSmartDel"), &mnuSmartDel},
        {QStringLiteral("mnuMarkAll"), &mnuMarkAll},
        {QStringLiteral("mnuMarkSelected"), &mnuMarkSelected},
        {QStringLiteral("mnuInvertMarks"), &mnuInvertMarks},
        {QStringLiteral("mnuClearMarks"), &mnuClearMarks},
        {QStringLiteral("mnuRemoveFiles"), &mnuRemoveFiles},
        {QStringLiteral("mnuDelete"), &mnuDelete},
        {QStringLiteral("mnuMove"), &mnuMove},
        {QStringLiteral("mnuCopy"), &mnuCopy},
        {QStringLiteral("mnuRen"), &mnuRen},
        {QStringLiteral("mnuExport"), &mnuExport},
        {QStringLiteral("mnuHelp"), &mnuHelp},
        {QStringLiteral("mnuSuppForum"), &mnuSuppForum},
        {QStringLiteral("mnuWebSite"), &mnuWebSite},
        {QStringLiteral("mnuEmail"), &mnuEmail},
        {QStringLiteral("mnuChkUpdate"), &mnuChkUpdate},
        {QStringLiteral("mnuAbout"), &mnuAbout},
    };
    QHash<QString, QMenu**> menuSlots = {
        {QStringLiteral("MnuMain"), &MnuMain},
        {QStringLiteral("mnuSrchSession"), &mnuSrchSession},
        {QStringLiteral("mnuFile"), &mnuFile},
        {QStringLiteral("mnuMainHelp"), &mnuMainHelp},
    };

    for (const mainmenu::Menu& m : mainmenu::Tree()) {
        auto* menu = named(new QMenu(&window), m.name);
        // The menu's own QAction gets the menu's name too, so a search by name among actions also
        // finds the menu-bar item.
        menu->menuAction()->setObjectName(QString::fromLatin1(m.name));
        window.menuBar()->addMenu(menu);
        help.WatchMenu(menu);
        if (QMenu** slot = menuSlots.value(menu->objectName()))
            *slot = menu;
        for (const mainmenu::Entry& e : m.entries) {
            auto* a = new QAction(&window);
            a->setObjectName(QString::fromLatin1(e.name));
            // Separators still become named QActions; they get no text later, because SetCaptions
            // skips them.
            if (e.captionId == mainmenu::kSeparator)
                a->setSeparator(true);
            // An empty shortcut string starts with a zero char, so this test skips it;
            // PortableText reads texts like "Ctrl+Shift+C" the same way in every locale.
            if (*e.shortcut)
                a->setShortcut(
                    QKeySequence(QString::fromLatin1(e.shortcut), QKeySequence::PortableText));
            if (e.helpContext)
                MainHelp::SetContext(a, e.helpContext);
            if (e.heading)
                a->setEnabled(false);
            // Set on every action, true or false, so reading the property gives a defined value
            // for each of them.
            a->setProperty("heading", e.heading);
            menu->addAction(a);
            if (QAction** slot = actionSlots.value(a->objectName()))
                *slot = a;
        }
    }
}

void MainMenus::SetCaptions()
{
    // LoadResString throws on a missing entry, which stops the loop and leaves the remaining menus
    // and entries with their earlier captions.
    for (const mainmenu::Menu& m : mainmenu::Tree()) {
        // A menu not found by name is skipped without error.
        if (auto* menu = m_window->findChild<QMenu*>(QString::fromLatin1(m.name)))
            menu->setTitle(LoadResString(m.captionId));
        for (const mainmenu::Entry& e : m.entries) {
            if (e.captionId == mainmenu::kSeparator)
                continue;
            auto* a = m_window->findChild<QAction*>(QString::fromLatin1(e.name));
            if (!a)
                continue;
            const QString name = QString::fromLatin1(e.name);
            // A kComposed entry, such as mnuSrch, gets its text from maincaptions by object name;
            // every other entry loads its single string id.
            a->setText(e.captionId == mainmenu::kComposed
                           ? maincaptions::ComposedMenuCaption(name)
                           : LoadResString(e.captionId));
        }
    }
}
