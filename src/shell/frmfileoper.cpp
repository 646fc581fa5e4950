/*
 * Builds and runs the confirmation dialog that moves, copies or deletes the marked rows of the
 * current result list. The constructor creates every control once. SetOpType then retitles the
 * dialog, refills its texts and shows or hides controls for the chosen operation, and showFor
 * calls it before ShowModal. OKButton_Click checks the destination for move and copy, turns the
 * controls into a FileOperRequest through Request, and passes it to DoFileOper, keeping the
 * returned report. The m_running flag is shared by OKButton_Click, CancelButton_Click and reject,
 * so that during a run the second button and Esc request cancellation instead of closing the
 * dialog.
 */
#include "shell/frmfileoper.h"

#include "foundation/localefont.h"
#include "foundation/stringtable.h"
#include "platform/qtui.h"
#include "platform/ui.h"
#include "results/resultlists.h"
#include "results/selstatus.h"
#include "shell/frmmain.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Pairs a string-table id with its built-in UTF-8 text, which LoadResStringOr receives as the
// fallback, so every caption below has a text even without a table entry.
QString str(int id, const char* fallback)
{
    return LoadResStringOr(id, QString::fromUtf8(fallback));
}

template <class T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// Passing the main window as parent makes the window-modal setting apply to it, and Qt deletes the
// child widgets with the dialog.
frmFileOper::frmFileOper(frmMain& owner)
    : QDialog(&owner)
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmFileOper"));
    setWindowModality(Qt::WindowModal);

    imgWarning = named(new QLabel(this), "imgWarning");
    // A 32 x 32 warning icon taken from the current style; SetOpType shows it only for a delete.
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    imgWarning->setAlignment(Qt::AlignTop);
    imgWarning->setProperty(localefont::kKindProperty, QStringLiteral("Image"));
    lblMsg = named(new QLabel(this), "lblMsg");
    // Plain text, so file names containing markup characters are shown literally rather than
    // interpreted as rich text.
    lblMsg->setTextFormat(Qt::PlainText);
    lblMsg->setWordWrap(true);
    lblNotes = named(new QLabel(this), "lblNotes");
    lblNotes->setTextFormat(Qt::PlainText);
    lblNotes->setWordWrap(true);

    fraDest = named(new QGroupBox(str(1155, "&Destination"), this), "fraDest");
    txtDestination = named(new QLineEdit(fraDest), "txtDestination");
    cmdBrowse = named(new QPushButton(str(1127, "&Browse..."), fraDest), "cmdBrowse");
    auto* destRow = new QHBoxLayout(fraDest);
    // Stretch factor 1 gives the path box all spare width, and the Browse button keeps its natural
    // size.
    destRow->addWidget(txtDestination, 1);
    destRow->addWidget(cmdBrowse);

    chkYesToAll = named(new QCheckBox(str(1153, "Respond with Yes to &All for any dialog box that is displayed."), this), "chkYesToAll");
    chkDirStruct = named(new QCheckBox(str(1150, "Move with directory &structure"), this), "chkDirStruct");
    chkDirStruct->setChecked(true);
    chkOpenDestDir = named(new QCheckBox(str(1151, "Open destination folder after moving"), this), "chkOpenDestDir");
    chkCreateFolders = named(new QCheckBox(str(1149, "Create folders as needed"), this), "chkCreateFolders");
    chkCreateFolders->setChecked(true);
    chkRemoveEmptyDir = named(new QCheckBox(str(1152, "Remove &empty directories after moving"), this), "chkRemoveEmptyDir");

    fraDel = named(new QFrame(this), "fraDel");
    optRecycleBin = named(new QRadioButton(str(1159, "&Move to trash (a file that cannot be trashed stays)"), fraDel), "optRecycleBin");
    // Both radio buttons share fraDel as parent, so Qt's auto-exclusivity lets only one be
    // checked; trash is the default.
    optRecycleBin->setChecked(true);
    optDelPermanently = named(new QRadioButton(str(1158, "Delete &permanently"), fraDel), "optDelPermanently");
    auto* delCol = new QVBoxLayout(fraDel);
    delCol->setContentsMargins(0, 0, 0, 0);
    delCol->addWidget(optRecycleBin);
    delCol->addWidget(optDelPermanently);

    OKButton = named(new QPushButton(str(1157, "&Yes"), this), "OKButton");
    CancelButton = named(new QPushButton(str(1148, "&No"), this), "CancelButton");
    // Enter presses neither button: a file operation is started only by a deliberate click.
    for (QPushButton* b : {OKButton, CancelButton, cmdBrowse}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Controls are stacked top to bottom in one column, and SetOpType hides the rows that do not
    // apply, so hidden rows take no space.
    auto* top = new QHBoxLayout;
    top->addWidget(imgWarning, 0, Qt::AlignTop);
    top->addWidget(lblMsg, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    buttons->addWidget(CancelButton);
    auto* col = new QVBoxLayout(this);
    col->addLayout(top);
    col->addWidget(lblNotes);
    col->addWidget(fraDest);
    col->addWidget(chkDirStruct);
    col->addWidget(fraDel);
    col->addWidget(chkOpenDestDir);
    col->addWidget(chkRemoveEmptyDir);
    col->addWidget(chkCreateFolders);
    col->addWidget(chkYesToAll);
    col->addLayout(buttons);

    connect(OKButton, &QPushButton::clicked, this, &frmFileOper::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &frmFileOper::CancelButton_Click);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmFileOper::cmdBrowse_Click);
    // By default ShowModal runs exec(), which blocks until hide() or reject() ends the modal loop.
    ShowModal = [](frmFileOper& d) { d.exec(); };
    // The localised fonts; a build whose string table lacks their entries keeps the design font.
    try {
        localefont::InitLocaleFont(this, localefont::kDialogSkips);
    } catch (const std::exception&) {
    }
}

void frmFileOper::SetOpType(FileOpType op)
{
    mIntOpType = op;
    // The destination box is reset from mStrDest at each opening, so text typed without using
    // Browse does not carry over.
    txtDestination->setText(mStrDest);
    // A delete or move names how many files it takes away and their total size before the first
    // of them.
    const SelStats marked = CountSelStats(m_owner.Results().list(m_owner.mIntCurFrame), QItemSelection());
    const QString files = m_owner.GetPrevList();
    // The count-and-size text is followed by ":\n" and then the file list from GetPrevList; copy
    // uses only the list (see the fotCopy case).
    const QString counted = FilesAndSizeText(marked.MarkCount, marked.MarkSize) + QStringLiteral(":\n") + files;
    const bool del = op == fotDelete;
    const bool move = op == fotMove;
    switch (op) {
    case fotDelete:
        setWindowTitle(str(1141, "Delete files"));
        lblMsg->setText(str(1143, "WARNING: Delete files at your own risk.") + QStringLiteral("\n\n")
                        + str(1144, "Are you sure to delete the marked files?") + QLatin1Char('\n')
                        + counted);
        lblNotes->setText(str(1145, "RECOMMENDATION: It is recommended you move files to a temporary folder for keeping some time before deletion."));
        chkRemoveEmptyDir->setText(str(1142, "Remove &empty directories after deleting"));
        break;
    case fotMove:
        setWindowTitle(str(1133, "Move files"));
        lblMsg->setText(str(1137, "Are you sure to move the marked files to destination folder?")
                        + QLatin1Char('\n') + counted);
        chkDirStruct->setText(str(1135, "Move with directory &structure"));
        chkOpenDestDir->setText(str(1136, "Open destination folder after moving"));
        chkRemoveEmptyDir->setText(str(1134, "Remove &empty directories after moving"));
        break;
    case fotCopy:
        setWindowTitle(QStringLiteral("Copy files"));
        lblMsg->setText(str(1140, "Are you sure to copy the marked files to destination folder?")
                        + QLatin1Char('\n') + files);
        chkDirStruct->setText(str(1138, "Copy with directory &structure"));
        chkOpenDestDir->setText(str(1139, "Open destination folder after copying"));
        break;
    }
    // A long file name in the list gets break opportunities, so the dialog and its buttons stay
    // inside the screen and the name is shown whole.
    lblMsg->setText(platform::wrappable(lblMsg->text()));
    // Delete shows the warning, notes and trash choice; move shows destination, structure, open,
    // create and remove-empty; copy shows the same as move without remove-empty.
    imgWarning->setVisible(del);
    lblNotes->setVisible(del);
    fraDest->setVisible(!del);
    chkDirStruct->setVisible(!del);
    chkOpenDestDir->setVisible(!del);
    chkCreateFolders->setVisible(!del);
    chkRemoveEmptyDir->setVisible(del || move);
    fraDel->setVisible(del);
    chkYesToAll->setVisible(true);
    // Yes to all answers every question of one run: each opening asks for it anew.
    chkYesToAll->setChecked(false);
    // Restores the idle button state, matching what OKButton_Click sets after a run.
    OKButton->setEnabled(true);
    CancelButton->setText(str(1148, "&No"));
}

void frmFileOper::showFor(FileOpType op)
{
    SetOpType(op);
    ShowModal(*this);
}

void frmFileOper::MoveFiles() { showFor(fotMove); }
void frmFileOper::CopyFiles() { showFor(fotCopy); }
void frmFileOper::DelFiles() { showFor(fotDelete); }

void frmFileOper::cmdBrowse_Click()
{
    // The browser starts in the last chosen folder, or in the home folder if none has been chosen
    // yet.
    const QString start = mStrDest.isEmpty() ? QDir::homePath() : mStrDest;
    const QString chosen = platform::ui().browseForFolder(str(1146, "Select destination folder"), start);
    // An empty result means the browser was cancelled; the previous folder and box text stay.
    if (chosen.isEmpty())
        return;
    mStrDest = chosen;
    txtDestination->setText(chosen);
}

void frmFileOper::OKButton_Click()
{
    // A press while a run is in progress starts nothing.
    if (m_running)
        return;
    const QString dest = txtDestination->text();
    // The request, list and frame are captured before any check, from the controls as they stand
    // now.
    const FileOperRequest request = Request();
    ResultModel& list = m_owner.Results().list(m_owner.mIntCurFrame);
    const int frame = m_owner.mIntCurFrame;
    // A delete has no destination, so it skips both checks below.
    if (mIntOpType != fotDelete) {
        // An empty string means the text is acceptable; otherwise the phrase is put into the
        // message, for example problem "x" gives "Please choose a destination folder: x.", and the
        // dialog stays open.
        const QString problem = DestinationProblem(dest);
        if (!problem.isEmpty()) {
            platform::ui().messageBox(QStringLiteral("Please choose a destination folder: ") + problem
                                          + QLatin1Char('.'),
                                      platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                                      QString());
            txtDestination->setFocus();
            return;
        }
        // A destination that passes the check but is not an existing folder needs an explicit Yes;
        // any other answer returns focus to the box.
        if (!QFileInfo(dest).isDir()) {
            const int a = platform::ui().messageBox(
                QStringLiteral("Destination path does not exist, do you want continue?"),
                platform::MsgButtons::YesNo, platform::MsgIcon::Question, QString());
            if (a != platform::ansYes) {
                txtDestination->setFocus();
                return;
            }
        }
    }
    // Set before the run so that CancelButton_Click and reject route to cancellation while
    // DoFileOper works.
    m_running = true;
    OKButton->setEnabled(false);
    CancelButton->setText(QStringLiteral("&Cancel"));
    {
        // The token lives only inside this block: env.cancel points to it, and the RunCancelScope
        // ties it to the owner's RunCancel, which CancelButton_Click uses to cancel.
        CancelToken cancel;
        const RunCancelScope running(m_owner.RunCancel(), cancel);
        FileOperEnv env = m_owner.FileOperEnvironment();
        env.cancel = &cancel;
        // Kept for LastReport after the dialog has been hidden.
        m_report = DoFileOper(list, frame, request, env);
    }
    m_running = false;
    OKButton->setEnabled(true);
    CancelButton->setText(str(1148, "&No"));
    // Hiding rather than closing ends exec() and keeps the dialog and its choices for the next
    // command.
    hide();
}

FileOperRequest frmFileOper::Request() const
{
    // Fields not named here keep their defaults; only yes-to-all is common to every operation.
    FileOperRequest q{.yesToAll = chkYesToAll->isChecked()};
    switch (mIntOpType) {
    case fotDelete:
        q.op = fotDelete;
        // A delete returns early, so destination, structure, create and open fields keep their
        // defaults.
        q.toRecycleBin = optRecycleBin->isChecked();
        q.removeEmptyDirs = chkRemoveEmptyDir->isChecked();
        return q;
    case fotMove:
        q.op = fotMove;
        q.removeEmptyDirs = chkRemoveEmptyDir->isChecked();
        break;
    // Any type other than delete or move is treated as copy.
    default:
        q.op = fotCopy;
        break;
    }
    // The destination is the box text as typed, not mStrDest.
    q.destination = txtDestination->text();
    q.dirStruct = chkDirStruct->isChecked();
    q.createFolders = chkCreateFolders->isChecked();
    q.openDestination = chkOpenDestDir->isChecked();
    return q;
}

void frmFileOper::CancelButton_Click()
{
    if (m_running) {
        m_owner.RunCancel().cancel(); // the run stops before its next file
        return;
    }
    // Outside a run the button only hides the dialog, which ends exec() without an operation.
    hide();
}

void frmFileOper::reject()
{
    // Esc and closing act as "&No" (and as Cancel while the engine works).
    CancelButton_Click();
    // During a run the dialog stays open; the click above has only requested cancellation.
    if (!m_running)
        QDialog::reject();
}
