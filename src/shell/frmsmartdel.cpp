/*
 * Builds and runs the smart-mark dialog over the main window's result list in front. The
 * constructor lays out a heading, a two-page tab widget and a button row, then sets fonts and
 * captions and fills the controls from the current list (Init). The handlers read the controls and
 * the main window's state. cmdMark_Click gathers the controls into a MarkRules value and hands it
 * to DoSmartMarker, together with the list and a file presence probe. On success it saves the
 * pattern history, arms the main window's update and accepts. Most steps run through reported, so
 * a thrown std::exception becomes an error report instead of leaving a Qt slot.
 */
#include "shell/frmsmartdel.h"

#include "foundation/errors.h"
#include "foundation/itemtip.h"
#include "foundation/lib.h"
#include "foundation/localefont.h"
#include "foundation/modmymsgbox.h"
#include "foundation/widgetutil.h"
#include "foundation/stringtable.h"
#include "foundation/tooltip.h"
#include "platform/shell.h"
#include "platform/ui.h"
#include "results/listkinds.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "results/smartmarker.h"
#include "shell/formhelpers.h"
#include "shell/frmmain.h"
#include "shell/helplinks.h"
#include "shell/histories.h"
#include "shell/settingscombos.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The help page opened by cmdHelp_Click and F1, resolved against the main window's help folder.
const char* const kMarkTopic = "mark.htm";

// Runs a handler; a failure is reported with the handler's caption.
template <typename F>
void reported(int captionId, F&& step)
{
    // Only std::exception is caught; ErrNumberOf turns it into a number, and the report carries
    // the resource string of captionId.
    try {
        step();
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), LoadResStringOr(captionId));
    }
}

// Clearing both flags means that a focused button never becomes the default either, so Enter
// presses none of the dialog's buttons.
QPushButton* button(QWidget* parent, const char* name)
{
    auto* b = named(new QPushButton(parent), name);
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

// Items follow the order of ids, so item index i stands for ids[i]; cmdMark_Click passes these
// indexes on unchanged as rule values, e.g. index 0 is the 1380 entry that all five combos share.
void fill(QComboBox* box, std::initializer_list<int> ids)
{
    box->clear();
    for (int id : ids)
        box->addItem(LoadResStringOr(id));
}

} // namespace

// The hints give a title bar and a close box only; MSWindowsFixedSizeDialogHint together with the
// size constraint below keeps the dialog from being resized.
frmSmartDel::frmSmartDel(frmMain& main)
    : QDialog(&main, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_main(main)
{
    setObjectName(QStringLiteral("frmSmartDel"));
    setModal(true);
    // build must run first, since InitLocale and Init use every control; each of the later two
    // steps is reported on its own, so a failing InitLocale still lets Init run.
    build();
    reported(2056, [&] { InitLocale(); });
    reported(2057, [&] { Init(); });
    // Fixes the dialog at its layout's size hint, set after the captions and the folder list are
    // filled.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

frmSmartDel::~frmSmartDel() = default;

void frmSmartDel::build()
{
    auto* outer = new QVBoxLayout(this);
    lblHeading = named(new QLabel(this), "lblHeading");
    QFont bold = lblHeading->font();
    bold.setBold(true);
    lblHeading->setFont(bold);
    lblRequirement = named(new QLabel(this), "lblRequirement");
    outer->addWidget(lblHeading);
    outer->addWidget(lblRequirement);

    TabOptions = named(new QTabWidget(this), "TabOptions");
    outer->addWidget(TabOptions);
    // Page 0 is "Basic" and page 1 is "More"; their tab texts are set by index in
    // InitLocaleCaption.
    for (int i = 0; i < 2; ++i) {
        frmOptions[static_cast<std::size_t>(i)] = new QWidget(TabOptions);
        frmOptions[static_cast<std::size_t>(i)]->setObjectName(QStringLiteral("frmOptions%1").arg(i));
        TabOptions->addTab(frmOptions[static_cast<std::size_t>(i)], QString());
    }

    // Basic: the per-group criteria.
    auto* basic = new QGridLayout(frmOptions[0]);
    lstDate = named(new QComboBox(frmOptions[0]), "lstDate");
    lstSize = named(new QComboBox(frmOptions[0]), "lstSize");
    lstVer = named(new QComboBox(frmOptions[0]), "lstVer");
    // label() stores each label at its index in m_labels; indexes 0–2 here and 3–7 on the More
    // page must match the order of labelIds in InitLocaleCaption.
    basic->addWidget(label(frmOptions[0], 0, "lblDate"), 0, 0);
    basic->addWidget(lstDate, 0, 1);
    basic->addWidget(label(frmOptions[0], 1, "lblSize"), 1, 0);
    basic->addWidget(lstSize, 1, 1);
    basic->addWidget(label(frmOptions[0], 2, "lblVer"), 2, 0);
    basic->addWidget(lstVer, 2, 1);
    basic->setRowStretch(3, 1);

    // Must come before the connections below, which use cmbPattern, cmdGetSelections, cmdSelAll
    // and cmdClrAll created there.
    buildMorePage();

    lblToDo = named(new QLabel(this), "lblToDo");
    lblToDo->setWordWrap(true);
    outer->addWidget(lblToDo);
    auto* buttons = new QHBoxLayout;
    cmdHelp = button(this, "cmdHelp");
    cmdClearMarks = button(this, "cmdClearMarks");
    cmdMark = button(this, "cmdMark");
    cmdMark->setFont(bold);
    CancelButton = button(this, "CancelButton");
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    buttons->addWidget(cmdClearMarks);
    buttons->addWidget(cmdMark);
    buttons->addWidget(CancelButton);
    outer->addLayout(buttons);
    m_labels[8] = nullptr;

    connect(cmdMark, &QPushButton::clicked, this, [this] { cmdMark_Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reported(2041, [&] { reject(); }); });
    connect(cmdClearMarks, &QPushButton::clicked, this, [this] { cmdClearMarks_Click(); });
    connect(cmdHelp, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });
    connect(cmdGetSelections, &QPushButton::clicked, this, [this] { cmdGetSelections_Click(); });
    connect(cmdSelAll, &QPushButton::clicked, this,
            [this] { reported(2055, [&] { SelectAllFolders(true); }); });
    connect(cmdClrAll, &QPushButton::clicked, this,
            [this] { reported(2052, [&] { SelectAllFolders(false); }); });
    // activated fires only on a user's choice; ComboPickPredef gets the chosen index with the main
    // window's preset descriptions and file types, the same description array that Init gives
    // LoadHistory for this combo.
    connect(cmbPattern, &QComboBox::activated, this, [this](int index) {
        reported(2050, [&] {
            ComboPickPredef(*cmbPattern, index, m_main.Presets.FileTypeDizArr,
                            m_main.Presets.FileTypeArr);
        });
    });
    // F1 opens the same help as cmdHelp, whichever control has the focus.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, this);
    connect(f1, &QShortcut::activated, this, [this] { cmdHelp_Click(); });
}

QLabel* frmSmartDel::label(QWidget* parent, int i, const char* name)
{
    // Each label is kept in m_labels so that InitLocaleCaption can caption all of them in one
    // loop.
    m_labels[static_cast<std::size_t>(i)] = named(new QLabel(parent), name);
    return m_labels[static_cast<std::size_t>(i)];
}

void frmSmartDel::buildMorePage()
{
    // More: pattern, folders, keep at least one.
    auto* more = new QGridLayout(frmOptions[1]);
    cmbPattern = named(new QComboBox(frmOptions[1]), "cmbPattern");
    cmbPattern->setEditable(true);
    // Typed text is not added to the item list on Enter; the list changes only through the history
    // calls in Init and cmdMark_Click.
    cmbPattern->setInsertPolicy(QComboBox::NoInsert);
    KeepTypedText(*cmbPattern);
    more->addWidget(label(frmOptions[1], 3, "lblPattern"), 0, 0);
    more->addWidget(cmbPattern, 0, 1, 1, 3);
    more->addWidget(label(frmOptions[1], 4, "lblFolder"), 1, 0);
    more->addWidget(label(frmOptions[1], 5, "lblFolderHint"), 1, 1, 1, 3);
    lstFolder = named(new QTreeWidget(frmOptions[1]), "lstFolder");
    lstFolder->setColumnCount(1);
    lstFolder->setRootIsDecorated(false);
    lstFolder->setUniformRowHeights(true);
    lstFolder->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstFolder->setMinimumSize(420, 180);
    more->addWidget(lstFolder, 2, 0, 1, 4);
    chkSubFolder = named(new QCheckBox(frmOptions[1]), "chkSubFolder");
    cmdGetSelections = button(frmOptions[1], "cmdGetSelections");
    cmdSelAll = button(frmOptions[1], "cmdSelAll");
    cmdClrAll = button(frmOptions[1], "cmdClrAll");
    more->addWidget(chkSubFolder, 3, 0);
    more->addWidget(cmdGetSelections, 3, 1);
    more->addWidget(cmdSelAll, 3, 2);
    more->addWidget(cmdClrAll, 3, 3);
    chkLeaveAtLeast1 = named(new QCheckBox(frmOptions[1]), "chkLeaveAtLeast1");
    lstLeaveDate = named(new QComboBox(frmOptions[1]), "lstLeaveDate");
    lstLeaveVer = named(new QComboBox(frmOptions[1]), "lstLeaveVer");
    more->addWidget(chkLeaveAtLeast1, 4, 0);
    more->addWidget(label(frmOptions[1], 6, "lblLeaveDate"), 4, 1);
    more->addWidget(lstLeaveDate, 4, 2, 1, 2);
    more->addWidget(label(frmOptions[1], 7, "lblLeaveVer"), 5, 1);
    more->addWidget(lstLeaveVer, 5, 2, 1, 2);
}

void frmSmartDel::InitLocale()
{
    localefont::InitLocaleFont(this, localefont::skipMenus | localefont::skipProgressBars |
                                         localefont::skipImages | localefont::skipLines);
    InitLocaleCaption();
}

void frmSmartDel::InitLocaleCaption()
{
    setWindowTitle(LoadResString(1283));
    lblHeading->setText(LoadResString(1286));
    lblRequirement->setText(LoadResString(1285));
    lblToDo->setText(LoadResString(1293));
    // One id per m_labels entry, in the order the labels were made: date, size, version, pattern,
    // folder, folder hint, leave date, leave version.
    const int labelIds[] = {1290, 1291, 1292, 1284, 1289, 1294, 1287, 1288};
    for (std::size_t i = 0; i < std::size(labelIds); ++i)
        m_labels[i]->setText(LoadResString(labelIds[i]));
    TabOptions->setTabText(0, LoadResString(1378));
    TabOptions->setTabText(1, LoadResString(1379));
    chkSubFolder->setText(LoadResString(1275));
    chkLeaveAtLeast1->setText(LoadResString(1274));
    cmdGetSelections->setText(LoadResString(1279));
    cmdSelAll->setText(LoadResString(1282));
    cmdClrAll->setText(LoadResString(1278));
    cmdHelp->setText(LoadResString(1280));
    cmdClearMarks->setText(LoadResString(1276));
    cmdMark->setText(LoadResString(1281));
    CancelButton->setText(LoadResString(3039));
    fill(lstDate, {1380, 1381, 1382});
    fill(lstSize, {1380, 1383, 1384});
    fill(lstVer, {1380, 1385, 1386});
    fill(lstLeaveDate, {1380, 1387, 1388});
    fill(lstLeaveVer, {1380, 1389, 1390});
    lstFolder->setHeaderLabels({LoadResString(1394)});
}

void frmSmartDel::Init()
{
    // The same frame index picks the list, its kind and, in cmdMark_Click, the list that gets
    // marked.
    const int frame = m_main.mIntCurFrame;
    const ResultModel& list = m_main.Results().list(frame);
    // The choices the list's kind offers; versions once its version column was filled.
    const std::uint8_t choices = ListKindOf(frame).smartChoices;
    // Version choices need both the kind's scVersion bit and a list tagged "Ver"; a kind with
    // scVersion whose list has another tag leaves lstVer and lstLeaveVer disabled.
    const bool versions = (choices & scVersion) != 0 && list.tag() == QLatin1String("Ver");
    lstSize->setCurrentIndex(0);
    lstVer->setCurrentIndex(0);
    lstDate->setCurrentIndex(0);
    lstLeaveVer->setCurrentIndex(0);
    // Leave-date starts at index 1, so the default state (keep at least one ticked) passes
    // cmdMark_Click's check, which needs a non-zero leave choice.
    lstLeaveDate->setCurrentIndex(1);
    lstDate->setEnabled((choices & scDate) != 0);
    lstSize->setEnabled((choices & scSize) != 0);
    lstVer->setEnabled(versions);
    lstLeaveVer->setEnabled(versions);
    chkSubFolder->setChecked(true);
    chkLeaveAtLeast1->setChecked(true);

    // The folder list in one pass, hidden, without letting events run.
    lstFolder->setVisible(false);
    // The items are built first and added in one addTopLevelItems call while the list is hidden,
    // rather than one insert and repaint per folder.
    QList<QTreeWidgetItem*> items;
    for (const QString& folder : MarkFolderList(list))
        items << new QTreeWidgetItem(QStringList{folder});
    lstFolder->addTopLevelItems(items);
    lstFolder->setVisible(true);
    m_main.setStatusText(LoadResStringOr(3023));

    TabOptions->setCurrentIndex(0);

    LoadHistory(m_main.Store(), SettingsStore::secPatternHistory, *cmbPattern,
                m_main.Presets.FileTypeDizArr);
    // Clears the edit field after LoadHistory filled the items, so the pattern starts empty.
    cmbPattern->setEditText(QString());

    // Fixed hover texts stay whatever the tool-tip option says; the folder list's rows show
    // their folder unless tool tips are off.
    cmbPattern->setToolTip(QStringLiteral("e.g.: *.jpg; a*.gif"));
    cmdGetSelections->setToolTip(QStringLiteral("Get selected folders from result list."));
    cmdMark->setToolTip(QStringLiteral("Mark those files fulfilling the above criteria."));
    // Only with tool tips on: the dialog owns m_smartTooltip, and the ItemTip, a child of the
    // dialog, watches lstFolder's rows and feeds them to it.
    if (m_main.Store().options().tooltips) {
        m_smartTooltip = std::make_unique<cTooltip>();
        m_smartTooltip->Create(this);
        m_smartTooltip->DelayTime(2, 20000);
        m_smartTooltip->MaxTipWidth(360);
        m_smartTooltip->AddTool(lstFolder, QString());
        auto* tip = new ItemTip(ItemTipList::FolderList, this);
        tip->watch(lstFolder, m_smartTooltip.get());
    }
}

void frmSmartDel::SelectAllFolders(bool selected)
{
    if (selected)
        lstFolder->selectAll();
    else
        lstFolder->clearSelection();
    // The focus goes back to the list, so the change is seen and the keyboard keeps working there.
    lstFolder->setFocus();
}

void frmSmartDel::cmdGetSelections_Click()
{
    // Adds, to the existing selection of lstFolder, the folders of the rows selected in the main
    // window's result view of the same frame. Folder texts are found through a hash, so each
    // selected row costs one lookup. Any exception ends the step without a report, and what was
    // selected so far stays.
    try {
        const int frame = m_main.mIntCurFrame;
        const ResultModel& list = m_main.Results().list(frame);
        QItemSelectionModel* sel =
            m_main.ResultWidgets().lstResult[static_cast<std::size_t>(frame)]->selectionModel();
        QHash<QString, QTreeWidgetItem*> byText;
        for (int i = 0; i < lstFolder->topLevelItemCount(); ++i)
            byText.insert(lstFolder->topLevelItem(i)->text(0), lstFolder->topLevelItem(i));
        if (sel) {
            // Rows are clamped to the list: a range of rows 3..5 on a list of 5 rows visits rows 3
            // and 4 only.
            for (const QItemSelectionRange& range : sel->selection())
                for (int r = std::max(range.top(), 0); r <= range.bottom() && r < list.count(); ++r)
                    if (QTreeWidgetItem* item = byText.value(list.folder(r)))
                        item->setSelected(true);
        }
        lstFolder->setFocus();
    } catch (...) {
    }
}

void frmSmartDel::cmdClearMarks_Click()
{
    reported(2051, [&] {
        // Clears every mark in the main window, not only those from this dialog; the dialog stays
        // open.
        m_main.SetAllMarks(false);
        m_main.ArmUpdate();
    });
}

void frmSmartDel::cmdHelp_Click()
{
    reported(2053, [&] {
        // Joins the help folder and kMarkTopic; openPathOrTell opens that path.
        const QString path =
            helplinks::TopicPath(m_main.HelpFolder(), QString::fromLatin1(kMarkTopic));
        platform::openPathOrTell(path);
    });
}

bool frmSmartDel::cmdMark_Click()
{
    bool marked = false;
    // The returns below only leave the lambda, so marked stays false unless the last step is
    // reached.
    reported(2054, [&] {
        // Keeping at least one needs a rule that picks the survivor: with both leave combos at
        // index 0 the user is told, lstLeaveDate flashes, and nothing is marked.
        if (chkLeaveAtLeast1->isChecked() && lstLeaveDate->currentIndex() == 0 &&
            lstLeaveVer->currentIndex() == 0) {
            platform::ui().messageBox(LoadResString(1269), platform::MsgButtons::OK,
                                      platform::MsgIcon::Information, QString());
            // The wait from setFlashWait when one is set, otherwise FlashCtrl's own pause.
            if (m_flashWait)
                FlashCtrl(lstLeaveDate, m_flashWait);
            else
                FlashCtrl(lstLeaveDate);
            return;
        }
        // With the box unticked the user is warned, unless the DontShowTipOrgNDupSM flag hides the
        // warning, and marking goes on either way.
        if (!chkLeaveAtLeast1->isChecked())
            MyMsgBoxNSettings(m_main.Store().dontShow().DontShowTipOrgNDupSM, LoadResString(1270),
                              LoadResString(1271), mmiTips);
        MarkRules rules;
        // Only the selected folders become rules; with none selected, colFolders stays empty.
        for (int i = 0; i < lstFolder->topLevelItemCount(); ++i)
            if (lstFolder->topLevelItem(i)->isSelected())
                rules.colFolders << lstFolder->topLevelItem(i)->text(0);
        rules.bSubFolder = chkSubFolder->isChecked();
        rules.LeaveAtLeast1 = chkLeaveAtLeast1->isChecked();
        rules.iLeaveDate = lstLeaveDate->currentIndex();
        rules.iLeaveVer = lstLeaveVer->currentIndex();
        rules.sPattern = cmbPattern->currentText();
        rules.iDate = lstDate->currentIndex();
        rules.iSize = lstSize->currentIndex();
        rules.iVer = lstVer->currentIndex();
        // Lives until DoSmartMarker returns; it is used whenever setPresence gave no probe.
        const LstatPresence fileSystem;
        const int frame = m_main.mIntCurFrame;
        if (!DoSmartMarker(m_main.Results().list(frame), frame, rules,
                           m_presence ? *m_presence : static_cast<const FilePresence&>(fileSystem)))
            return; // reported; the dialog stays open and nothing is stored
        // The typed pattern is read before AddHistory and set back after it, so the field still
        // shows it; then the history is written and the store is synced to disk.
        const QString pattern = cmbPattern->currentText();
        AddHistory(*cmbPattern);
        cmbPattern->setEditText(pattern);
        SaveHistory(m_main.Store(), SettingsStore::secPatternHistory, *cmbPattern);
        m_main.Store().sync();
        m_main.ArmUpdate();
        marked = true;
        // Closes the dialog only after the marks and the history are stored; the true result tells
        // the caller that marking happened.
        accept();
    });
    return marked;
}
