/*
 * Opens help topics for the main window. A window-wide F1 shortcut and an event filter on watched
 * menus find a help context number by walking up from the focused control or the highlighted
 * action, and TopicForContext and TopicPath turn that number into a file in m_folder. The Help
 * menu's link and About commands run their work through skipOnFailure. ShowStartTopic catches
 * exceptions and reports them instead.
 */
#include "shell/mainhelp.h"

#include "foundation/errors.h"
#include "foundation/navigate.h"
#include "foundation/stringtable.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "shell/helplinks.h"
#include "app/programversion.h"
#include "shell/skiponfailure.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QVariant>
#include <QWidget>

namespace {
// The dynamic property written by SetContext and read by ContextOf. It works on any QObject,
// including actions.
constexpr const char* kHelpContextProperty = "helpContext";
} // namespace

MainHelp::MainHelp(QWidget* window)
    : QObject(window), m_folder(QCoreApplication::applicationDirPath())
{
    // Parented to the window and limited to Qt::WindowShortcut, so F1 fires while any widget of
    // that window has focus.
    auto* help = new QShortcut(QKeySequence::HelpContents, window);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, &MainHelp::ForFocus);
}

int MainHelp::ContextOf(const QObject* o)
{
    // An unset property converts to 0, so 0 cannot stop the walk. Example: an edit without a
    // context inside a frame set to 117 yields 117; a chain with none yields 0, the start topic.
    for (; o; o = o->parent()) {
        const int ctx = o->property(kHelpContextProperty).toInt();
        if (ctx)
            return ctx;
    }
    return 0;
}

void MainHelp::SetContext(QObject* o, int context)
{
    o->setProperty(kHelpContextProperty, context);
}

bool MainHelp::ShowTopic(int context)
{
    // A topic that is missing, or that the desktop does not take, is told by name.
    return platform::openPathOrTell(
        helplinks::TopicPath(m_folder, helplinks::TopicForContext(context)));
}

// With no focus widget, ContextOf(nullptr) gives 0 and the start topic opens.
void MainHelp::ForFocus() { ShowTopic(ContextOf(QApplication::focusWidget())); }

void MainHelp::WatchMenu(QMenu* menu) { menu->installEventFilter(this); }

bool MainHelp::eventFilter(QObject* watched, QEvent* event)
{
    // F1 in a watched menu is handled here. Any other key or event reaches the menu unchanged.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            // The context is read before the menu closes, while the entry is still highlighted;
            // with nothing highlighted it is 0.
            const int ctx = menu->activeAction() ? ContextOf(menu->activeAction()) : 0;
            menu->close();
            ShowTopic(ctx);
            // Returning true consumes F1 so the menu does not act on it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MainHelp::ShowStartTopic()
{
    try {
        platform::openPathOrTell(
            helplinks::TopicPath(m_folder, QString::fromLatin1(helplinks::kStartTopic)));
    } catch (const std::exception&) {
        // Unlike ShowTopic, an exception here is turned into an error report built from entries
        // 1036, 2000 and 4001.
        ReportError(errInvalidCall, LoadResStringOr(1036) + LoadResStringOr(2000) +
                                        LoadResStringOr(4001));
    }
}

void MainHelp::OpenSupportForum()
{
    // The address is fetched inside the lambda, so a failing string lookup falls under
    // skipOnFailure as well as the navigation.
    skipOnFailure([&] { NavigateURL(helplinks::SupportForumAddress()); });
}

void MainHelp::OpenWebSite()
{
    skipOnFailure([&] { NavigateURL(helplinks::WebSiteAddress()); });
}

void MainHelp::OpenMail()
{
    skipOnFailure([&] { NavigateURL(helplinks::MailAddress()); });
}

void MainHelp::ShowAbout()
{
    skipOnFailure([&] {
        // The version shown comes from the programversion constants, not from any runtime value.
        platform::ui().messageBox(helplinks::AboutText(programversion::kMajor,
                                                       programversion::kMinor,
                                                       programversion::kRevision),
                                  platform::MsgButtons::OK, platform::MsgIcon::Information,
                                  helplinks::AboutTitle());
    });
}
