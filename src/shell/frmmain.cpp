/*
 * Builds the main window's controls at design positions given in twips, connects them to the
 * path-page logic, search runner, result lists and menus, and drives the window's life cycle from
 * Form_Load to Form_Unload. The constructor derives twips per pixel (m_tpp) from the font width;
 * tw, place and make use it for every designed control. The search, marks, preview and
 * file-operation parts are set up after the controls exist. Most start-up and reset steps run
 * under skipOnFailure, so one failing step does not stop the others. The later functions are the
 * narrow interface through which the result lists, search lock and progress code reach the window:
 * tab captions, menu enabling, redraw locks, progress bar and timer, and the window height after a
 * search.
 */
#include "shell/frmmain.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/localefont.h"
#include "foundation/tooltip.h"
#include "foundation/widgetutil.h"
#include "foundation/stringtable.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "results/picturepreview.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "search/eventlog.h"
#include "search/pathrowcheck.h"
#include "search/progress.h"
#include "search/protectedfolders.h"
#include "shell/formhelpers.h"
#include "shell/helplinks.h"
#include "shell/frmmainsearch.h"
#include "shell/frmtip.h"
#include "shell/histories.h"
#include "shell/maincaptions.h"
#include "shell/mainhelp.h"
#include "shell/mainlayout.h"
#include "shell/mainmenu.h"
#include "shell/mainsrchlock.h"
#include "shell/maintooltips.h"
#include "shell/pathlistmodel.h"
#include "shell/pathpagewiring.h"
#include "shell/updatecheck.h"
#include "shell/skiponfailure.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace {

// A small square icon: a coloured disc with a plus (include) or a minus (exclusion).
QIcon pathIcon(const QColor& colour, bool plus)
{
    // The icon is drawn on a transparent 16 x 16 pixmap, so only the disc and its sign are
    // visible.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    // The 14-pixel disc is inset by one pixel, so its antialiased edge is not clipped at the
    // pixmap border.
    p.drawEllipse(1, 1, 14, 14);
    p.setPen(QPen(Qt::white, 2));
    // The white horizontal bar through the centre at y = 8 is the minus; a plus also gets the
    // vertical bar at x = 8.
    p.drawLine(4, 8, 12, 8);
    if (plus)
        p.drawLine(8, 4, 8, 12);
    return QIcon(pm);
}

// Tries button, label and group box in that order; any other widget type is left unchanged.
void setTextOf(QWidget* w, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

// Clearing first lets InitLocaleCaption refill the box again without duplicating items.
void fillCombo(QComboBox* box, const QStringList& items)
{
    box->clear();
    box->addItems(items);
}

// Sets headers up to the shorter of the caption list and the model's column count; a view without
// a model is left alone.
void setHeaders(QTreeView* view, const QStringList& captions)
{
    QAbstractItemModel* m = view->model();
    if (!m)
        return;
    for (int i = 0; i < captions.size() && i < m->columnCount(); ++i)
        m->setHeaderData(i, Qt::Horizontal, captions[i]);
}

} // namespace

// A null store is replaced by a new default SettingsStore, so m_store is never null.
frmMain::frmMain(QWidget* parent, std::unique_ptr<SettingsStore> store)
    : QMainWindow(parent), m_store(store ? std::move(store) : std::make_unique<SettingsStore>()),
      m_clock([] { return QDateTime::currentDateTime(); }),
      m_tooltips(std::make_unique<MainTooltips>())
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(QIcon(QStringLiteral(":/varnelo/icons/varnelo.png")));
    // The scale of the design geometry follows the width of the window's font.
    const QFontMetricsF fm(font());
    // The average advance of these 52 letters is the width measure TwipsPerPixel turns into m_tpp.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    m_tpp = mainlayout::TwipsPerPixel(fm.horizontalAdvance(letters) / letters.size());
    m_help = new MainHelp(this);
    // The update check reads the stored options and asks the window for the current time through
    // Now.
    m_updateCheck = std::make_unique<UpdateCheck>(m_store->options(), [this] { return Now(); });
    // Every step after this one receives a window whose controls already exist.
    buildControls();
    m_search = std::make_unique<FrmMainSearch>(*this);
    InitMarks();
    setupPreview();
    InitFileOps();
    // The design size of the inner area: 11880 x 7860 twips below the menu bar.
    resize(tw(11880), tw(7860) + menuBar()->sizeHint().height());
}

// Converts a design length in twips to pixels with the scale derived from the font.
int frmMain::tw(int twips) const { return mainlayout::Tw(twips, m_tpp); }

void frmMain::place(QWidget* w, const mainlayout::DesignRect& r) const
{
    w->setGeometry(tw(r.left), tw(r.top), tw(r.width), tw(r.height));
}

template <typename T>
T* frmMain::make(QWidget* parent, const char* name)
{
    // A control whose name has a design rectangle is placed at once; others keep Qt's default
    // geometry until a layout or later code sets it.
    T* w = named(new T(parent), name);
    if (const mainlayout::DesignRect* r = mainlayout::DesignGeometry(name))
        place(w, *r);
    return w;
}

frmMain::~frmMain() = default;

// ---- Building the controls ---------------------------------------------------------------

void frmMain::buildControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    buildPathPage(central);
    buildSearchOptions(central);
    buildResults(central);
    buildFileOp(central);
    buildStatusBar();
    buildMenus();
    setHelpContexts();

    // A one-second repeating timer that calls tmrProgress_Timer while setProgressTimer has it
    // running.
    m_statusWidgets.tmrProgress = named(new QTimer(this), "tmrProgress");
    m_statusWidgets.tmrProgress->setInterval(1000);
    // The search lock is created after the search-option and result controls have been built.
    m_srchLock = std::make_unique<MainSrchLock>(*this);
    connect(m_statusWidgets.tmrProgress, &QTimer::timeout, this, &frmMain::tmrProgress_Timer);
    // A one-second, single-shot timer.
    m_statusWidgets.tmrUpdate = named(new QTimer(this), "tmrUpdate");
    m_statusWidgets.tmrUpdate->setInterval(1000);
    m_statusWidgets.tmrUpdate->setSingleShot(true);

    // F5 while the session menu is disabled (during a search): the Search command as Cancel.
    m_srchKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    m_srchKey->setContext(Qt::WindowShortcut);
    // Starts disabled; EnableMenu turns it on exactly when it disables the session menu.
    m_srchKey->setEnabled(false);
    connect(m_srchKey, &QShortcut::activated, this, &frmMain::mnuSrch_Click);
}

void frmMain::buildPathPage(QWidget* central)
{
    MainPathWidgets& p = m_pathWidgets;
    p.frmSelPath = make<QGroupBox>(central, "frmSelPath");

    p.TabPath = make<QTabWidget>(p.frmSelPath, "TabPath");
    // The four pages are added with empty captions; InitLocaleCaption fills them in.
    static const char* pageNames[] = {"frmPath0", "frmPath1", "frmPath2", "frmPath3"};
    for (int i = 0; i < 4; ++i) {
        p.frmPath[i] = named(new QWidget, pageNames[i]);
        p.TabPath->addTab(p.frmPath[i], QString());
    }

    // Page 0: folder, file types, sub-folders, exclusion.
    p.txtPath = make<QComboBox>(p.frmPath[0], "txtPath");
    // Editable, and typing does not insert a new item into the list.
    p.txtPath->setEditable(true);
    p.txtPath->setInsertPolicy(QComboBox::NoInsert);
    KeepTypedText(*p.txtPath);
    // "/" and "*.*" are the design texts that PreselectHistories restores when a box has no
    // history.
    p.txtPath->setEditText(QStringLiteral("/"));
    p.cmdBrowseFolder = make<QPushButton>(p.frmPath[0], "cmdBrowseFolder");
    p.Label1 = make<QLabel>(p.frmPath[0], "Label1");
    p.txtExt = make<QComboBox>(p.frmPath[0], "txtExt");
    p.txtExt->setEditable(true);
    p.txtExt->setInsertPolicy(QComboBox::NoInsert);
    KeepTypedText(*p.txtExt);
    p.txtExt->setEditText(QStringLiteral("*.*"));
    // The label's mnemonic moves focus to the file-type box.
    p.Label1->setBuddy(p.txtExt);
    p.chkSubDir = make<QCheckBox>(p.frmPath[0], "chkSubDir");
    p.chkSubDir->setChecked(true);
    p.chkExclude = make<QCheckBox>(p.frmPath[0], "chkExclude");

    // Page 1: size range in KB.
    p.Label3 = make<QLabel>(p.frmPath[1], "Label3");
    p.txtMinSz = make<QLineEdit>(p.frmPath[1], "txtMinSz");
    p.Label5 = make<QLabel>(p.frmPath[1], "Label5");
    p.Label4 = make<QLabel>(p.frmPath[1], "Label4");
    p.txtMaxSz = make<QLineEdit>(p.frmPath[1], "txtMaxSz");
    p.Label6 = make<QLabel>(p.frmPath[1], "Label6");
    p.Label3->setBuddy(p.txtMinSz);
    p.Label4->setBuddy(p.txtMaxSz);

    // Page 2: modification date.
    p.Label7 = make<QLabel>(p.frmPath[2], "Label7");
    p.cmbDate = make<QComboBox>(p.frmPath[2], "cmbDate");
    p.txtDate = make<QLineEdit>(p.frmPath[2], "txtDate");
    // The free date box starts hidden.
    p.txtDate->hide();
    p.Label7->setBuddy(p.cmbDate);

    // Page 3: search target or search area.
    p.Label8 = make<QLabel>(p.frmPath[3], "Label8");
    p.cmbSrchArea = make<QComboBox>(p.frmPath[3], "cmbSrchArea");
    p.Label8->setBuddy(p.cmbSrchArea);

    p.cmdAdd = make<QPushButton>(p.frmSelPath, "cmdAdd");
    p.cmdRemove = make<QPushButton>(p.frmSelPath, "cmdRemove");

    p.lstPath = make<QTreeView>(p.frmSelPath, "lstPath");
    p.lstPath->setRootIsDecorated(false);
    p.lstPath->setUniformRowHeights(true);
    // A long path keeps both ends: the end of a folder is what tells rows apart.
    p.lstPath->setTextElideMode(Qt::ElideMiddle);

    // Index 0 is the green plus used for included paths, index 1 the red minus for exclusions.
    p.imgPath[0] = pathIcon(QColor(51, 153, 0), true);
    p.imgPath[1] = pathIcon(QColor(204, 0, 0), false);

    // The page's logic: Add, Remove, the exclusion switch, the date presets, the size checks,
    // the folder browser and the path list (its model, icons and hover tips).
    m_pathPage = std::make_unique<PathPageWiring>(
        PathPageWidgets{this, p.txtPath, p.txtExt, p.chkSubDir, p.chkExclude, p.txtMinSz,
                        p.txtMaxSz, p.cmbDate, p.txtDate, p.cmbSrchArea, p.cmdAdd, p.cmdRemove,
                        p.cmdBrowseFolder, p.lstPath},
        SystemPathRowProbes([this]() -> const ProtectedFolders& { return SystemFolders(); }),
        m_store->dontShow(),
        [this] { return m_store->options().tooltips ? m_tooltips->Tooltip() : nullptr; });
    m_pathPage->list().setIcons(p.imgPath[0], p.imgPath[1]);
    // The first column of the path list is 2400 twips wide.
    p.lstPath->header()->resizeSection(0, tw(2400));

    connect(p.TabPath, &QTabWidget::currentChanged, this, &frmMain::TabPath_Click);
    // A pick from the folder or file-type list: a preset description becomes its value, the
    // separator empties the box.
    connect(p.txtPath, &QComboBox::activated, this, [this](int index) {
        // A failure during a pick is contained by skipOnFailure, so the slot returns normally.
        skipOnFailure([&] {
            ComboPickPredef(*m_pathWidgets.txtPath, index, Presets.PathDizArr, Presets.PathArr);
        });
    });
    connect(p.txtExt, &QComboBox::activated, this, [this](int index) {
        skipOnFailure([&] {
            ComboPickPredef(*m_pathWidgets.txtExt, index, Presets.FileTypeDizArr,
                            Presets.FileTypeArr);
        });
    });
}

void frmMain::buildSearchOptions(QWidget* central)
{
    MainSearchWidgets& o = m_searchWidgets;
    o.fraSrch = make<QFrame>(central, "fraSrch");

    o.fraSrchOpt = make<QGroupBox>(o.fraSrch, "fraSrchOpt");
    o.Label2 = make<QLabel>(o.fraSrchOpt, "Label2");
    o.cmdDefine = make<QPushButton>(o.fraSrchOpt, "cmdDefine");
    o.lstSrchType = make<QListWidget>(o.fraSrchOpt, "lstSrchType");
    o.Label2->setBuddy(o.lstSrchType);
    o.chkHidden = make<QCheckBox>(o.fraSrchOpt, "chkHidden");
    o.chkProtectWinDir = make<QCheckBox>(o.fraSrchOpt, "chkProtectWinDir");
    // Protection is on by default.
    o.chkProtectWinDir->setChecked(true);
    o.chkVer = make<QCheckBox>(o.fraSrchOpt, "chkVer");
    // Called after the list and the three check boxes exist.
    placeSrchTypeRow();

    o.cmdSrch = make<QPushButton>(o.fraSrch, "cmdSrch");
    o.cmdNewSrch = make<QPushButton>(o.fraSrch, "cmdNewSrch");

    connect(o.cmdSrch, &QPushButton::clicked, this, &frmMain::cmdSrch_Click);
    connect(o.cmdNewSrch, &QPushButton::clicked, this, &frmMain::cmdNewSrch_Click);
    connect(o.cmdDefine, &QPushButton::clicked, this, &frmMain::cmdDefine_Click);
}

void frmMain::buildResults(QWidget* central)
{
    MainResultWidgets& r = m_resultWidgets;
    r.tabMain = make<QTabWidget>(central, "tabMain");
    // Captions with their counts stay whole; the strip scrolls when they do not all fit.
    r.tabMain->setElideMode(Qt::ElideNone);
    r.tabMain->setUsesScrollButtons(true);
    // Each view's model is collected here so that ResultLists receives all kResultListCount models
    // at once.
    std::array<ResultModel*, kResultListCount> models{};
    for (int i = 0; i < kResultListCount; ++i) {
        const QByteArray frameName = "frmResult" + QByteArray::number(i);
        r.frmResult[i] = named(new QWidget, frameName.constData());
        auto* lay = new QVBoxLayout(r.frmResult[i]);
        lay->setContentsMargins(0, 0, 0, 0);
        r.lstResult[i] = new ResultListView(i, r.frmResult[i]); // named "lstResult<i>"
        // Initial column widths scale with the same twips-per-pixel value as the rest of the
        // window.
        r.lstResult[i]->setStartWidths(m_tpp);
        models[i] = r.lstResult[i]->resultModel();
        lay->addWidget(r.lstResult[i]);
        r.tabMain->addTab(r.frmResult[i], QString());
    }
    // Created after every view exists, with the window as its link back for captions, menus and
    // progress.
    m_results = std::make_unique<ResultLists>(models, *this);
    connect(r.tabMain, &QTabWidget::currentChanged, this, &frmMain::tabMain_Click);
}

void frmMain::buildFileOp(QWidget* central)
{
    MainTaskWidgets& t = m_taskWidgets;
    t.frmFileOp = make<QFrame>(central, "frmFileOp");
    t.cmdTask = make<QPushButton>(t.frmFileOp, "cmdTask");
    t.PicPreview = make<QLabel>(t.frmFileOp, "PicPreview");
    t.PicPreview->setFrameShape(QFrame::StyledPanel);
    t.PicPreview->setAlignment(Qt::AlignCenter);
    t.imgPreview = make<QLabel>(t.frmFileOp, "imgPreview");
    t.imgPreview->setProperty(localefont::kKindProperty, QStringLiteral("Image"));
    t.imgPreview->setAlignment(Qt::AlignCenter);
    t.txtFilename = make<QLineEdit>(t.frmFileOp, "txtFilename");
    t.txtFilename->setReadOnly(true);
    t.txtFilename->setFrame(false);
    t.txtFilename->setAlignment(Qt::AlignHCenter);
    {
        // The name box takes the button colour as its background, so the read-only text appears on
        // the panel instead of in a white field.
        QPalette pal = t.txtFilename->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        t.txtFilename->setPalette(pal);
    }
    t.chkPreview = make<QCheckBox>(t.frmFileOp, "chkPreview");

    // picError is parented to the central widget and named without make, so it gets no design
    // geometry and starts hidden.
    t.picError = named(new QLabel(central), "picError");
    t.picError->setProperty(localefont::kKindProperty, QStringLiteral("Image"));
    t.picError->hide();

    // The task button opens the file menu below itself (see cmdTask_Click).
    connect(t.cmdTask, &QPushButton::clicked, this, &frmMain::cmdTask_Click);
}

void frmMain::buildStatusBar()
{
    m_statusWidgets.StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    setStatusBar(m_statusWidgets.StatusBar1);
    m_statusWidgets.msgBar = named(new QLabel, "msgBar");
    // The message label takes the stretch and is never narrower than 1440 twips.
    m_statusWidgets.msgBar->setMinimumWidth(tw(1440));
    m_statusWidgets.StatusBar1->addWidget(m_statusWidgets.msgBar, 1);
    // The progress bar stays hidden, parented to the window, until PutCtlInPanel moves it into the
    // status bar; its range is 0 to 100.
    m_statusWidgets.pbMain = named(new QProgressBar(this), "pbMain");
    m_statusWidgets.pbMain->setRange(0, 100);
    m_statusWidgets.pbMain->setValue(0);
    m_statusWidgets.pbMain->setTextVisible(false);
    m_statusWidgets.pbMain->hide();
}

void frmMain::buildMenus()
{
    // The menus are built before their actions are connected below.
    m_menus.Build(*this, *m_help);

    connect(m_menus.mnuOptions, &QAction::triggered, this, &frmMain::mnuOptions_Click);
    connect(m_menus.MnuQuit, &QAction::triggered, this, &frmMain::MnuQuit_Click);
    connect(m_menus.mnuSrch, &QAction::triggered, this, &frmMain::mnuSrch_Click);
    connect(m_menus.mnuNewSrch, &QAction::triggered, this, &frmMain::mnuNewSrch_Click);
    connect(m_menus.mnuHelp, &QAction::triggered, m_help, &MainHelp::ShowStartTopic);
    connect(m_menus.mnuSuppForum, &QAction::triggered, m_help, &MainHelp::OpenSupportForum);
    connect(m_menus.mnuWebSite, &QAction::triggered, m_help, &MainHelp::OpenWebSite);
    connect(m_menus.mnuEmail, &QAction::triggered, m_help, &MainHelp::OpenMail);
    connect(m_menus.mnuChkUpdate, &QAction::triggered, this, &frmMain::mnuChkUpdate_Click);
    connect(m_menus.mnuAbout, &QAction::triggered, m_help, &MainHelp::ShowAbout);
    connect(m_menus.mnuShowVer, &QAction::triggered, this, &frmMain::mnuShowVer_Click);
    connectSessionCommands();
}

void frmMain::setHelpContexts()
{
    using namespace helplinks;
    const MainPathWidgets& p = m_pathWidgets;
    // Each of these controls gets the search-paths help topic.
    for (QWidget* w : std::initializer_list<QWidget*>{p.txtPath, p.txtExt, p.chkSubDir,
                                                      p.chkExclude, p.txtMinSz, p.txtMaxSz,
                                                      p.cmbSrchArea, p.cmdAdd, p.frmPath[0],
                                                      p.frmPath[3]})
        MainHelp::SetContext(w, hcSearchPaths);
    const MainSearchWidgets& o = m_searchWidgets;
    for (QWidget* w : std::initializer_list<QWidget*>{o.lstSrchType, o.chkHidden,
                                                      o.chkProtectWinDir, o.chkVer})
        MainHelp::SetContext(w, hcSearchOptions);
    MainHelp::SetContext(m_taskWidgets.chkPreview, hcReview);
}

// ---- Localisation -------------------------------------------------------------------------

void frmMain::InitLocale()
{
    localefont::InitLocaleFont(this, localefont::kMainWindowSkips);
    InitLocaleCaption();
}

void frmMain::InitLocaleCaption()
{
    using namespace maincaptions;
    // The list is rebuilt from scratch with checkable, unchecked items; Init sets the default
    // checks later.
    m_searchWidgets.lstSrchType->clear();
    for (const QString& t : Texts(SrchTypeItems())) {
        auto* item = new QListWidgetItem(t, m_searchWidgets.lstSrchType);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    const QStringList pathTabs = Texts(PathTabs());
    for (int i = 0; i < pathTabs.size(); ++i)
        m_pathWidgets.TabPath->setTabText(i, pathTabs[i]);
    const QStringList resultTabs = Texts(ResultTabs());
    for (int i = 0; i < resultTabs.size(); ++i) {
        // Both the result lists and the visible tab receive the base caption.
        m_results->setBaseTabCaption(i, resultTabs[i]);
        m_resultWidgets.tabMain->setTabText(i, resultTabs[i]);
    }
    setHeaders(m_pathWidgets.lstPath, Texts(PathColumns()));
    const QStringList resultColumns = Texts(ResultColumns());
    for (ResultListView* v : m_resultWidgets.lstResult) {
        for (int c = 0; c < resultColumns.size(); ++c)
            v->resultModel()->setColumnCaption(c, resultColumns[c]);
    }
    fillCombo(m_pathWidgets.cmbDate, Texts(DateItems()));
    fillCombo(m_pathWidgets.cmbSrchArea, Texts(SrchAreaItems()));

    // Captions are matched by object name, which is why make and named set one; a name with no
    // matching child is skipped.
    for (const Caption& c : ControlCaptions()) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(c.name)))
            setTextOf(w, LoadResString(c.id));
    }
    setWindowTitle(LoadResString(kWindowCaption));

    m_menus.SetCaptions();
}

// ---- Life cycle ---------------------------------------------------------------------------

void frmMain::Form_Load()
{
    // A string table without the window's texts leaves the design captions; the rest of the
    // start-up still runs.
    skipOnFailure([&] { InitLocale(); });
    // The help folder is the executable's directory.
    skipOnFailure([&] { m_help->setFolder(QCoreApplication::applicationDirPath()); });
    // msgBar is the second panel of the status bar from the window's construction on.
    skipOnFailure([&] { InitStatusProgress(); });
    // Settings fill the path and file-type boxes and the presets before PreselectHistories chooses
    // their texts.
    skipOnFailure(
        [&] { LoadSettings(*m_store, *m_pathWidgets.txtPath, *m_pathWidgets.txtExt, Presets); });
    skipOnFailure([&] {
        if (m_store->options().tooltips)
            InitTooltips();
    });
    // The same reset NewSrch uses brings controls and lists to their start state.
    skipOnFailure([&] { Init(); });
    // The window cannot be made narrower than its minimum width or lower than its compact
    // height; the resize handler springs back as well where the platform ignores the limit.
    skipOnFailure([&] {
        setMinimumSize(MinWindowWidth(), mainlayout::CompactHeight(LayoutInput()));
    });
    skipOnFailure([&] { setWindowTitle(platform::programTitle()); });
    skipOnFailure([&] { RunUpdateReminder(); });
    skipOnFailure([&] { PreselectHistories(); });
    skipOnFailure([&] { ShowTipOfTheDay(); });
    // The session starts closed after loading, so a first NewSrch asks nothing.
    m_sessionOpen = false;
    // In batch mode the window closes instead of being shown, and closeEvent still runs the unload
    // steps.
    if (InBatch())
        close();
    else
        show();
}

void frmMain::Init()
{
    // The event log is opened at each reset, including each NewSrch.
    skipOnFailure([&] { eventLog().Open(); });
    skipOnFailure([&] {
        if (auto* m = m_pathWidgets.lstPath->model())
            m->removeRows(0, m->rowCount());
    });
    for (ResultListView* v : m_resultWidgets.lstResult)
        skipOnFailure([&] { v->resultModel()->clear(); });
    skipOnFailure([&] {
        // Without results the window may be as low as the path page again.
        const int compact = mainlayout::CompactHeight(LayoutInput());
        // The minimum is only lowered here; placeWindowAfterSearch raises it again.
        if (minimumHeight() > compact)
            setMinimumHeight(compact);
        if (LayoutInput().state == mainlayout::WindowState::Normal) {
            // The height the user gave the window comes back with the next results.
            if (isVisible() && height() > compact)
                m_heightBeforeCompact = qMax(m_heightBeforeCompact, frameGeometry().height());
            resize(width(), compact);
        }
    });
    skipOnFailure([&] {
        const int n = m_searchWidgets.lstSrchType->count();
        for (int i = 0; i < n; ++i) {
            QListWidgetItem* item = m_searchWidgets.lstSrchType->item(i);
            // All items but the last two are checked; with five items, items 0 to 2 are checked.
            // With fewer than three, none are.
            item->setCheckState(i <= n - 3 ? Qt::Checked : Qt::Unchecked);
        }
    });
    skipOnFailure([&] { m_pathWidgets.txtMinSz->setText(m_store->options().minFileSize); });
    skipOnFailure([&] { m_pathWidgets.txtMaxSz->clear(); });
    skipOnFailure([&] { m_taskWidgets.chkPreview->setChecked(m_store->options().preview); });
    skipOnFailure([&] { m_pathWidgets.chkExclude->setChecked(false); });
    skipOnFailure([&] {
        // Selects the first preset, or nothing (-1) if the box is empty.
        m_pathWidgets.cmbSrchArea->setCurrentIndex(m_pathWidgets.cmbSrchArea->count() > 0 ? 0 : -1);
    });
    skipOnFailure([&] {
        m_pathWidgets.cmbDate->setCurrentIndex(m_pathWidgets.cmbDate->count() > 0 ? 0 : -1);
    });
    skipOnFailure([&] { m_results->UpdateCount(-1); });
    m_session.path.clear();
    // Six colours, and m_groupColorCnt records the same count.
    m_groupColors = {QColor(51, 153, 0), QColor(204, 51, 0),   QColor(0, 153, 255),
                     QColor(0, 0, 204),  QColor(255, 51, 153), QColor(0, 0, 0)};
    m_groupColorCnt = 6;
    for (ResultListView* v : m_resultWidgets.lstResult)
        skipOnFailure([&] { v->resultModel()->setGroupColors(m_groupColors); });
    skipOnFailure([&] { m_statusWidgets.msgBar->setText(LoadResString(3023)); });
}

void frmMain::NewSrch()
{
    // The question is asked only while a session is open; any answer but Yes keeps the current
    // results.
    if (m_sessionOpen) {
        const int answer = platform::ui().messageBox(
            LoadResStringOr(1111), platform::MsgButtons::YesNo, platform::MsgIcon::Question,
            LoadResStringOr(1124));
        if (answer != platform::ansYes)
            return;
    }
    Init();
    m_sessionOpen = false;
}

bool frmMain::Form_QueryUnload()
{
    // Closing is refused while a search runs, with a message to the user.
    if (!IsSrchRunning())
        return true;
    platform::ui().messageBox(LoadResStringOr(1011), platform::MsgButtons::OK,
                              platform::MsgIcon::Information, LoadResStringOr(1012));
    return false;
}

void frmMain::Form_Unload()
{
    // A second call does nothing, so settings are saved and the bar is restored once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    skipOnFailure([&] {
        SaveSettings(*m_store, *m_pathWidgets.txtPath, *m_pathWidgets.txtExt,
                     m_taskWidgets.chkPreview->isChecked());
    });
    // An open tip window closes with the main window, so that it never keeps the program alive.
    skipOnFailure([&] {
        if (m_tip)
            m_tip->close();
    });
    skipOnFailure([&] {
        // Undoes PutCtlInPanel: the bar leaves the status bar and returns to its original parent.
        if (m_pbPlaced && PbOrigParent) {
            m_statusWidgets.StatusBar1->removeWidget(m_statusWidgets.pbMain);
            m_statusWidgets.pbMain->setParent(PbOrigParent);
            m_pbPlaced = false;
        }
    });
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // A refused close is ignored, so the window stays open with nothing unloaded.
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

// ---- Running state ------------------------------------------------------------------------

void frmMain::SetSrchRunning(bool running)
{
    m_srchRunning = running;
    // The button text switches between two string-table entries, and the current text is the
    // fallback.
    m_searchWidgets.cmdSrch->setText(
        LoadResStringOr(running ? 1070 : 1071, m_searchWidgets.cmdSrch->text()));
    // Refreshes the file menu's state, as EnableMenu does for that menu.
    mnuFile_Click();
}

void frmMain::EnableMenu(QMenu* menu, bool enabled)
{
    if (!menu)
        return;
    menu->menuAction()->setEnabled(enabled);
    if (menu == m_menus.mnuSrchSession)
        m_srchKey->setEnabled(!enabled); // Search stays reachable by its key, as Cancel
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        // Actions marked with the "heading" property stay disabled even when the menu is enabled.
        a->setEnabled(enabled && !a->property("heading").toBool());
    }
    if (menu == m_menus.mnuFile)
        mnuFile_Click(); // the commands that need rows stay off without them
}

// ---- Status bar ---------------------------------------------------------------------------

void frmMain::InitStatusProgress()
{
    PutCtlInPanel(m_statusWidgets.pbMain, m_statusWidgets.StatusBar1, 1, 40);
}

bool frmMain::PutCtlInPanel(QWidget* control, QStatusBar* bar, int panel, int marginTwips)
{
    // Returns false without change if the bar is already placed or either pointer is null.
    if (m_pbPlaced || !control || !bar)
        return false;
    PbOrigParent = control->parentWidget();
    // Panel 1 is 3000 twips wide; the control keeps the margin to its left and right.
    const int panelWidth = tw(3000);
    // The width is the panel width minus the margin on both sides, floored at 0.
    control->setFixedWidth(qMax(0, panelWidth - 2 * tw(marginTwips)));
    // Panel 1 maps to insert position 0, so the bar comes before msgBar, which becomes the second
    // panel.
    bar->insertWidget(qMax(0, panel - 1), control);
    control->show();
    m_pbPlaced = true;
    return true;
}

// ---- Commands -----------------------------------------------------------------------------

void frmMain::cmdSrch_Click()
{
    // The search run, which also serves as Cancel while a search runs.
    if (m_searchCommand)
        m_searchCommand();
    else
        m_search->Run();
}

void frmMain::mnuSrch_Click() { cmdSrch_Click(); }
void frmMain::cmdNewSrch_Click() { NewSrch(); }
void frmMain::mnuNewSrch_Click() { NewSrch(); }

void frmMain::MnuQuit_Click() { close(); }

void frmMain::cmdTask_Click()
{
    // The menu opens at the button's bottom-left corner, mapped to screen coordinates.
    m_menus.mnuFile->popup(
        m_taskWidgets.cmdTask->mapToGlobal(QPoint(0, m_taskWidgets.cmdTask->height())));
}

// ---- Help menu ----------------------------------------------------------------------------

int frmMain::HelpContextOf(const QObject* o) { return MainHelp::ContextOf(o); }
bool frmMain::ShowHelpTopic(int context) { return m_help->ShowTopic(context); }
QString frmMain::HelpFolder() const { return m_help->Folder(); }
void frmMain::setHelpFolder(const QString& folder) { m_help->setFolder(folder); }

void frmMain::mnuChkUpdate_Click() { ChkUpdate(); }

void frmMain::ChkUpdate() { m_updateCheck->CheckNow(); }

// "Show file version": fills the version column of the list in front. The command has nothing
// to do while a search runs or when that list is empty.
void frmMain::mnuShowVer_Click()
{
    if (IsSrchRunning() || m_results->list(mIntCurFrame).count() == 0)
        return;
    m_results->ShowFileVersions();
}

// ---- Tool tips ----------------------------------------------------------------------------

void frmMain::InitTooltips()
{
    // The name box of the preview keeps its own tip (the full path), tool tips on or off.
    m_tooltips->Init(this, m_taskWidgets.txtFilename,
                     {{m_searchWidgets.cmdNewSrch, 1074},
                      {m_searchWidgets.cmdSrch, 1075},
                      {m_searchWidgets.lstSrchType, 1076},
                      {m_taskWidgets.cmdTask, 1078},
                      {m_resultWidgets.tabMain, 1079},
                      {m_pathWidgets.txtDate, 1080},
                      {m_pathWidgets.cmdAdd, 1081},
                      {m_pathWidgets.cmdRemove, 1082},
                      {m_searchWidgets.chkProtectWinDir, 1083}});
}

void frmMain::RemoveTooltips() { m_tooltips->Remove(); }
bool frmMain::TooltipsOn() const { return m_tooltips->On(); }
cTooltip* frmMain::MainTooltip() const { return m_tooltips->Tooltip(); }

// ---- Start-up steps -----------------------------------------------------------------------

bool frmMain::RunUpdateReminder() { return m_updateCheck->RunReminder(); }

void frmMain::PreselectHistories()
{
    const struct { QComboBox* box; QString designText; } boxes[] = {
        {m_pathWidgets.txtPath, QStringLiteral("/")},
        {m_pathWidgets.txtExt, QStringLiteral("*.*")},
    };
    for (const auto& b : boxes) {
        // Filling an empty combo box selects its first item; without a history the design
        // text comes back.
        if (b.box->count() > 1 && b.box->itemText(0) != HistorySeparator)
            b.box->setEditText(b.box->itemText(0));
        else
            b.box->setEditText(b.designText);
    }
}

// ---- Search scope, locking, cancel and progress -------------------------------------------

PathListModel& frmMain::PathList() { return m_pathPage->list(); }
PathPage& frmMain::PathPageLogic() { return m_pathPage->page(); }

const ProtectedFolders& frmMain::SystemFolders()
{
    // Created on first use and kept for the window's lifetime.
    if (!m_protectedFolders)
        m_protectedFolders = std::make_unique<ProtectedFolders>();
    return *m_protectedFolders;
}

// The :: prefix calls the free functions of the same names, not these members.
void frmMain::DisableSrchCtrls() { ::DisableSrchCtrls(*m_srchLock); }
void frmMain::EnableSrchCtrls() { ::EnableSrchCtrls(*m_srchLock); }
void frmMain::CancelSrch() { ::CancelSrch(*m_srchLock, progress(), m_runCancel); }

void frmMain::tmrProgress_Timer()
{
    ::tmrProgress_Timer(*m_srchLock, progress(), std::chrono::steady_clock::now(), m_runCancel);
}

// ---- What the result lists need of the window --------------------------------------------

void frmMain::setTabCaption(int tab, const QString& caption)
{
    m_resultWidgets.tabMain->setTabText(tab, caption);
}

void frmMain::setCurrentTab(int tab)
{
    // An out-of-range tab index is ignored.
    if (tab >= 0 && tab < m_resultWidgets.tabMain->count())
        // The tab switch sets mIntCurFrame and lays it out.
        m_resultWidgets.tabMain->setCurrentIndex(tab);
}

void frmMain::setResultMenusEnabled(bool enabled)
{
    // The session and file menus are switched together; EnableMenu also toggles the F5 shortcut.
    EnableMenu(m_menus.mnuSrchSession, enabled);
    EnableMenu(m_menus.mnuFile, enabled);
}

// The file menu's own action serves as the record of whether the result menus are enabled.
bool frmMain::resultMenusEnabled() const { return m_menus.mnuFile->menuAction()->isEnabled(); }

bool frmMain::showFileVersion() const { return m_searchWidgets.chkVer->isChecked(); }

void frmMain::setListRedrawLocked(int list, bool locked)
{
    // Indexes outside the list views are ignored.
    if (list >= 0 && list < int(m_resultWidgets.lstResult.size()))
        m_resultWidgets.lstResult[list]->setUpdatesEnabled(!locked);
}

void frmMain::setProgressTimer(bool on)
{
    if (on)
        m_statusWidgets.tmrProgress->start();
    else
        m_statusWidgets.tmrProgress->stop();
}

void frmMain::setProgressBar(int value)
{
    // Values outside the bar's range are ignored rather than clamped.
    if (value >= m_statusWidgets.pbMain->minimum() && value <= m_statusWidgets.pbMain->maximum())
        m_statusWidgets.pbMain->setValue(value);
}

void frmMain::setStatusText(const QString& text) { m_statusWidgets.msgBar->setText(text); }

void frmMain::placeWindowAfterSearch()
{
    // With results to show, the window keeps room for the whole result column.
    skipOnFailure([&] { setMinimumHeight(ResultAreaMinHeight()); });
    // A maximised or minimised window, or one without a screen, only gets the new minimum.
    if (LayoutInput().state != mainlayout::WindowState::Normal || !screen())
        return;
    QRect frame = frameGeometry();
    // The frame decoration stays as it is: move and size the window by the difference.
    const int decoH = frame.height() - height();
    // The height the window had before a reset made it compact counts as its own.
    frame.setHeight(qMax(frame.height(), std::exchange(m_heightBeforeCompact, 0)));
    const QRect placed = PlaceWindowAfterSearch(frame, screen()->availableGeometry(), m_tpp);
    move(placed.topLeft());
    // The decoration is subtracted back; for example, a placed frame of 830 with 30 of decoration
    // resizes the client area to 800.
    resize(width(), qMax(0, placed.height() - decoH));
}
