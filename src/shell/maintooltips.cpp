/*
 * Builds the main window's tool-tip layer: a cTooltip is created and configured, every eligible
 * child widget is registered as a tool, then the given texts are loaded. Each step runs through
 * skipOnFailure, so a failing step does not stop the rest.
 */
#include "shell/maintooltips.h"

#include "foundation/localefont.h"
#include "foundation/stringtable.h"
#include "foundation/tooltip.h"
#include "shell/skiponfailure.h"

#include <QLabel>
#include <QWidget>

// Defined here, where cTooltip is a complete type, so that the unique_ptr can destroy it.
MainTooltips::MainTooltips() = default;
MainTooltips::~MainTooltips() = default;

void MainTooltips::Init(QWidget* window, const QWidget* keep, std::initializer_list<Tip> tips)
{
    // A second Init replaces the earlier tool-tip object, and its tools go with it.
    m_tooltip = std::make_unique<cTooltip>();
    skipOnFailure([&] { m_tooltip->Create(window); });
    skipOnFailure([&] { m_tooltip->DelayTime(2, 20000); });
    skipOnFailure([&] { m_tooltip->MaxTipWidth(360); });
    // Every control but labels, images and menus is a tool, with an empty text until set.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (w == keep)
            continue;
        // Unnamed widgets and Qt's internal "qt_" children are skipped along with labels, menus
        // and images.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || qobject_cast<QLabel*>(w) ||
            localefont::KindOf(w) == localefont::ControlKind::Menu ||
            localefont::KindOf(w) == localefont::ControlKind::Image)
            continue;
        skipOnFailure([&] { m_tooltip->AddTool(w, QString()); });
    }
    for (const Tip& t : tips)
        skipOnFailure([&] { m_tooltip->ToolText(t.control, LoadResString(t.textId)); });
}

void MainTooltips::Remove() { m_tooltip.reset(); }
