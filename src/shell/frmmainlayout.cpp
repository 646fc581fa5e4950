// The window's layout: the sizes it reads from its widgets, its narrowest and lowest sizes, and
// the arrangement of its frames when it or one of its tab strips changes (mainlayout.h holds
// the arithmetic).

#include "shell/frmmain.h"

#include "shell/mainlayout.h"
#include "shell/mainwidgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

namespace {

// The path frame's widths the layout asked for.
void applyPathFrame(const MainPathWidgets& w, const mainlayout::Result& r)
{
    if (r.selPathWidth)
        w.frmSelPath->resize(*r.selPathWidth, w.frmSelPath->height());
    if (r.tabPathWidth)
        w.TabPath->resize(*r.tabPathWidth, w.TabPath->height());
    if (r.lstPathWidth)
        w.lstPath->resize(*r.lstPathWidth, w.lstPath->height());
}

// Minimized is tested first, so a minimized window that is also maximized counts as minimized, and
// full screen counts as maximized.
mainlayout::WindowState stateOf(const QWidget* w)
{
    if (w->isMinimized())
        return mainlayout::WindowState::Minimized;
    if (w->isMaximized() || w->isFullScreen())
        return mainlayout::WindowState::Maximized;
    return mainlayout::WindowState::Normal;
}

} // namespace

// Collects the window's current sizes into one record for mainlayout. Form_Resize, ResizePathFrame
// and ResultAreaMinHeight all read the window through it, and each call also runs MinWindowWidth.
mainlayout::Input frmMain::LayoutInput() const
{
    mainlayout::Input in;
    in.state = stateOf(this);
    in.twipsPerPixel = m_tpp;
    in.width = width();
    in.height = height();
    // While the menu bar is hidden, its size hint is counted instead of its current height. The
    // status bar below is measured the same way.
    const int menuHeight = menuBar()->isVisible() ? menuBar()->height()
                                                  : menuBar()->sizeHint().height();
    in.innerWidth = width();
    // Only the menu bar is taken off the inner height; the status bar's height goes in as a
    // separate field.
    in.innerHeight = height() - menuHeight;
    in.statusBarHeight = m_statusWidgets.StatusBar1->isVisible()
                             ? m_statusWidgets.StatusBar1->height()
                             : m_statusWidgets.StatusBar1->sizeHint().height();
    in.selPathHeight = m_pathWidgets.frmSelPath->height();
    in.srchWidth = m_searchWidgets.fraSrch->width();
    in.fileOpWidth = m_taskWidgets.frmFileOp->width();
    in.tabMainTop = m_resultWidgets.tabMain->y();
    in.cmdAddLeft = m_pathWidgets.cmdAdd->x();
    in.cmdAddWidth = m_pathWidgets.cmdAdd->width();
    in.minWidth = MinWindowWidth();
    return in;
}

// The narrowest width is built from three parts: the farthest right edge that any direct child of
// any path page reaches, a left margin, and the tab strip's frame chrome. These go, with the
// search frame's width, to mainlayout::MinWindowWidth. For example, a label at x=200 with a
// 300-wide box and a 150-wide caption hint reaches 350, not 500.
int frmMain::MinWindowWidth() const
{
    // The controls keep their design places; a check box or a label needs only its caption's
    // room, however wide its design box.
    int pageNeed = 0;
    for (QWidget* page : m_pathWidgets.frmPath) {
        for (QWidget* c : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            int w = c->width();
            if (qobject_cast<QCheckBox*>(c) || qobject_cast<QLabel*>(c))
                w = qMin(w, c->sizeHint().width());
            pageNeed = qMax(pageNeed, c->x() + w);
        }
    }
    pageNeed += tw(120); // the margin the controls keep at the page's left
    // What the tab strip's frame takes beside a page, as the tab strip itself places its pages.
    QStyleOptionTabWidgetFrame opt;
    opt.initFrom(m_pathWidgets.TabPath);
    // The rectangle is at least 400 by 100, so a tab strip not yet sized still gives the style a
    // real area to place a page in.
    opt.rect = QRect(0, 0, qMax(m_pathWidgets.TabPath->width(), 400),
                     qMax(m_pathWidgets.TabPath->height(), 100));
    opt.shape = m_pathWidgets.TabPath->tabBar()->shape();
    opt.tabBarSize = m_pathWidgets.TabPath->tabBar()->sizeHint();
    opt.lineWidth = m_pathWidgets.TabPath->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                                nullptr, m_pathWidgets.TabPath);
    const QRect page = m_pathWidgets.TabPath->style()->subElementRect(
        QStyle::SE_TabWidgetTabContents, &opt, m_pathWidgets.TabPath);
    // The chrome is the option rectangle's width less the page's width. A 400-wide rectangle with
    // a 388-wide page gives 12. An invalid page rectangle counts as no chrome.
    const int chrome = page.isValid() ? opt.rect.width() - page.width() : 0;
    return mainlayout::MinWindowWidth(m_tpp, pageNeed, chrome, m_searchWidgets.fraSrch->width());
}

// The lowest height that still shows the file-operations frame's contents is a sum: the menu
// height (height minus innerHeight), the frame's top, the bottom of its lowest child that is not
// hidden, a margin and the status bar.
int frmMain::ResultAreaMinHeight() const
{
    int bottom = 0;
    for (QWidget* c : m_taskWidgets.frmFileOp->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isHidden())
            bottom = qMax(bottom, c->geometry().bottom() + 1);
    const mainlayout::Input in = LayoutInput();
    return (in.height - in.innerHeight) + m_taskWidgets.frmFileOp->y() + bottom
           + tw(mainlayout::kMargin) + in.statusBarHeight;
}

void frmMain::Form_Resize()
{
    // Arrange decides every change; only the fields it fills are applied, and the rest of the
    // window stays as it is.
    const mainlayout::Result r = mainlayout::Arrange(LayoutInput());
    // Width and height are set by separate calls. Each call keeps the other dimension at its
    // current value.
    if (r.tabMainWidth)
        m_resultWidgets.tabMain->resize(*r.tabMainWidth, m_resultWidgets.tabMain->height());
    if (r.tabMainHeight)
        m_resultWidgets.tabMain->resize(m_resultWidgets.tabMain->width(), *r.tabMainHeight);
    if (r.srchLeft)
        m_searchWidgets.fraSrch->move(*r.srchLeft, m_searchWidgets.fraSrch->y());
    if (r.fileOpLeft)
        m_taskWidgets.frmFileOp->move(*r.fileOpLeft, m_taskWidgets.frmFileOp->y());
    applyPathFrame(m_pathWidgets, r);
    // The window itself is resized last and only when asked. That resize raises a resize event,
    // which leads back into Form_Resize with the new size.
    if (r.windowWidth || r.windowHeight)
        resize(r.windowWidth.value_or(width()), r.windowHeight.value_or(height()));
}

void frmMain::ResizePathFrame()
{
    // The result starts empty, so only the path-frame fields that ArrangePathFrame fills are
    // applied.
    mainlayout::Result r;
    mainlayout::ArrangePathFrame(width(), LayoutInput(), r);
    applyPathFrame(m_pathWidgets, r);
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first; the frames are arranged after.
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void frmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Arrange reads the window state, so a change of state alone rearranges the frames.
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}

void frmMain::TabPath_Click(int index)
{
    // An index below zero, or the tab that is already current, is ignored. The new index is stored
    // as qint16.
    if (index < 0 || index == m_curPathTab)
        return;
    m_curPathTab = qint16(index);
    ResizePathFrame();
}

void frmMain::tabMain_Click(int index)
{
    if (index < 0 || index == mIntCurFrame)
        return;
    mIntCurFrame = qint16(index);
    Form_Resize();
}

// Places the search-type row (label, Define button and list) below the options frame's title, as
// the current style draws that title. tw(30) is passed to PlaceSrchTypeRow along with the three
// controls' current tops and heights.
void frmMain::placeSrchTypeRow()
{
    MainSearchWidgets& o = m_searchWidgets;
    // Where the frame's contents begin below its title line, as the style draws the frame.
    QStyleOptionGroupBox opt;
    opt.initFrom(o.fraSrchOpt);
    // The caption is set so the style can measure the title line's height.
    opt.text = QStringLiteral("2. Search Options");
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.textAlignment = o.fraSrchOpt->alignment();
    opt.lineWidth = 1;
    const int contentsTop = o.fraSrchOpt->style()
                                ->subControlRect(QStyle::CC_GroupBox, &opt,
                                                 QStyle::SC_GroupBoxContents, o.fraSrchOpt)
                                .top();
    const mainlayout::SrchTypeRow row = mainlayout::PlaceSrchTypeRow(
        contentsTop, o.Label2->y(), o.Label2->height(), o.cmdDefine->y(), o.cmdDefine->height(),
        o.lstSrchType->y(), o.lstSrchType->height(), tw(30));
    o.Label2->move(o.Label2->x(), row.labelTop);
    o.cmdDefine->move(o.cmdDefine->x(), row.defineTop);
    // Besides the tops, only the list's height changes; its left edge and width are kept.
    o.lstSrchType->setGeometry(o.lstSrchType->x(), row.listTop, o.lstSrchType->width(),
                               row.listHeight);
}
