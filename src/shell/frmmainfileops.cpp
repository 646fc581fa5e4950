// The main window's file commands: Move, Copy and Delete of the marked files through
// frmFileOper, and the commands on the one selected file (rename, open, open with the editor,
// open its folder, properties) and Ignore, which drops the marked rows without touching a file.

#include "shell/frmmain.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/stringtable.h"
#include "platform/fileops.h"
#include "platform/shell.h"
#include "platform/systemfolders.h"
#include "platform/ui.h"
#include "results/fileoper.h"
#include "results/resultlists.h"
#include "results/resultlistview.h"
#include "results/resultmodel.h"
#include "results/rowtext.h"
#include "shell/frmfileoper.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// Runs step and swallows any exception it throws, so the failure shows no message and the caller
// goes on with its next step.
template <typename F>
void skipOnFailure(F&& step)
{
    try {
        step();
    } catch (...) {
    }
}

// Runs step; a std::exception is reported through ReportError with its error number, under the
// caption string captionId, or under caption when the string table lacks that entry. Exceptions of
// other types are not caught here.
template <typename F>
void reportOnFailure(int captionId, const char* caption, F&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), LoadResStringOr(captionId, QString::fromUtf8(caption)));
    }
}

// A message box with only an OK button and no icon, used for the short notices of these commands.
void tell(const QString& text, const QString& title = QString())
{
    platform::ui().messageBox(text, platform::MsgButtons::OK, platform::MsgIcon::None, title);
}

} // namespace

// Move runs its recount inside the same reported step, so a throwing MoveFile skips the recount.
// Copy and Delete run the recount as a separate skipped step, so it still happens after a failed
// command. Rename, open with the editor and open folder fail without a message.
void frmMain::InitFileOps()
{
    connect(m_menus.mnuMove, &QAction::triggered, this, [this] {
        reportOnFailure(2008, "Move files error.", [&] {
            MoveFile();
            m_results->UpdateCount(mIntCurFrame);
        });
    });
    connect(m_menus.mnuCopy, &QAction::triggered, this, [this] {
        skipOnFailure([&] { CopyFile(); });
        skipOnFailure([&] { m_results->UpdateCount(mIntCurFrame); });
    });
    connect(m_menus.mnuDelete, &QAction::triggered, this, [this] {
        skipOnFailure([&] { DelFile(); });
        skipOnFailure([&] { m_results->UpdateCount(mIntCurFrame); });
    });
    connect(m_menus.mnuRen, &QAction::triggered, this, [this] { skipOnFailure([&] { RenFile(); }); });
    connect(m_menus.mnuOpen, &QAction::triggered, this,
            [this] { reportOnFailure(2009, "Open file error", [&] { OpenFile(); }); });
    connect(m_menus.mnuOpenEditor, &QAction::triggered, this, [this] { skipOnFailure([&] { OpenEditor(); }); });
    connect(m_menus.mnuOpenFolder, &QAction::triggered, this, [this] { skipOnFailure([&] { OpenFolder(); }); });
    connect(m_menus.mnuPropPage, &QAction::triggered, this, [this] {
        reportOnFailure(2011, "Show file properties error.", [&] { ShowFileProp(); });
    });
    connect(m_menus.mnuRemoveFiles, &QAction::triggered, this, [this] {
        reportOnFailure(2013, "Ignore marked files error.", [&] { IgnoreMarkedFiles(); });
    });
    // A double click on a row opens the selected file, with no failure handling around it.
    OpenFileHook = [this] { OpenFile(); };
}

// ---- Move, Copy, Delete ----------------------------------------------------------------------

frmFileOper& frmMain::FileOperDialog()
{
    // Made once, with the window as its argument, and kept in m_frmFileOper for every later Move,
    // Copy or Delete.
    if (!m_frmFileOper)
        m_frmFileOper = new frmFileOper(*this);
    return *m_frmFileOper;
}

FileOperEnv frmMain::FileOperEnvironment()
{
    // The callbacks the file-operation engine uses: the window as host, the result lists, clearing
    // the preview, and entering or leaving the busy state.
    FileOperEnv env;
    env.host = this;
    env.lists = m_results.get();
    env.clrPreview = [this] { ClrPreview(); };
    env.setBusy = [this](bool busy) { SetFileOpBusy(busy); };
    return env;
}

void frmMain::SetFileOpBusy(bool busy)
{
    // Busy as in a search: the result and session menus, Search and New Search are off and
    // closing is refused; the states before are put back afterwards.
    QList<QObject*> items{m_menus.mnuSrch, m_menus.mnuNewSrch, m_searchWidgets.cmdSrch, m_searchWidgets.cmdNewSrch};
    // Six states are saved in a fixed order (result menus, running flag, mnuSrch, mnuNewSrch,
    // cmdSrch, cmdNewSrch), and the restore below reads them back by index. A missing control
    // counts as disabled.
    if (busy) {
        m_busySaved.clear();
        m_busySaved.push_back(resultMenusEnabled());
        m_busySaved.push_back(m_srchRunning);
        m_busySaved.push_back(m_menus.mnuSrch && m_menus.mnuSrch->isEnabled());
        m_busySaved.push_back(m_menus.mnuNewSrch && m_menus.mnuNewSrch->isEnabled());
        m_busySaved.push_back(m_searchWidgets.cmdSrch && m_searchWidgets.cmdSrch->isEnabled());
        m_busySaved.push_back(m_searchWidgets.cmdNewSrch && m_searchWidgets.cmdNewSrch->isEnabled());
        setResultMenusEnabled(false);
        // The flag is set directly, so the Search button's caption is left as it was, unlike with
        // SetSrchRunning.
        m_srchRunning = true;
        for (QAction* a : {m_menus.mnuSrch, m_menus.mnuNewSrch})
            if (a)
                a->setEnabled(false);
        for (QPushButton* b : {m_searchWidgets.cmdSrch, m_searchWidgets.cmdNewSrch})
            if (b)
                b->setEnabled(false);
        return;
    }
    // A restore without a matching busy call does nothing, and because the vector is cleared
    // afterwards, a second SetFileOpBusy(false) restores nothing more.
    if (m_busySaved.size() != 6)
        return;
    m_srchRunning = m_busySaved[1];
    if (m_menus.mnuSrch)
        m_menus.mnuSrch->setEnabled(m_busySaved[2]);
    if (m_menus.mnuNewSrch)
        m_menus.mnuNewSrch->setEnabled(m_busySaved[3]);
    if (m_searchWidgets.cmdSrch)
        m_searchWidgets.cmdSrch->setEnabled(m_busySaved[4]);
    if (m_searchWidgets.cmdNewSrch)
        m_searchWidgets.cmdNewSrch->setEnabled(m_busySaved[5]);
    setResultMenusEnabled(m_busySaved[0]);
    m_busySaved.clear();
    // Reapplies the enable rule of the Result Files menu to the restored state, since the
    // operation may have changed the rows of the list in front.
    mnuFile_Click();
}

// With 12 marked rows, the first ten add their full paths; the eleventh makes n 11, adds "and more
// ..." and stops. With exactly 10 marked rows, no trailer is added.
QString frmMain::GetPrevList() const
{
    QString text;
    const ResultModel& m = m_results->list(mIntCurFrame);
    int n = 0;
    for (int r = 0; r < m.count(); ++r) {
        if (!m.isMarked(r))
            continue;
        if (++n > 10) {
            text += QStringLiteral("and more ...\n");
            break;
        }
        text += m.fullPath(r) + QLatin1Char('\n');
    }
    return text;
}

namespace {

// The first marked row of m, or -1.
int firstMarked(const ResultModel& m)
{
    // Scans from the top; an empty model also gives -1.
    for (int r = 0; r < m.count(); ++r)
        if (m.isMarked(r))
            return r;
    return -1;
}

} // namespace

void frmMain::MoveFile()
{
    const ResultModel& m = m_results->list(mIntCurFrame);
    // An empty list returns without a word; a list whose rows are all unmarked gets a notice. Only
    // when a row is marked does the dialog open and a recount get armed.
    if (m.count() == 0)
        return;
    if (firstMarked(m) < 0) {
        tell(QStringLiteral("Please mark files before moving files."));
        return;
    }
    FileOperDialog().MoveFiles();
    // One recount about a second later, after the dialog has returned.
    ArmUpdate();
}

void frmMain::CopyFile()
{
    const ResultModel& m = m_results->list(mIntCurFrame);
    if (m.count() == 0)
        return;
    if (firstMarked(m) < 0) {
        tell(QStringLiteral("Please mark files before copying files."));
        return;
    }
    FileOperDialog().CopyFiles();
    ArmUpdate();
}

void frmMain::DelFile()
{
    const ResultModel& m = m_results->list(mIntCurFrame);
    if (m.count() == 0)
        return;
    if (firstMarked(m) < 0) {
        tell(QStringLiteral("Please mark files before deletion."));
        return;
    }
    FileOperDialog().DelFiles();
    ArmUpdate();
}

// ---- The selected file -----------------------------------------------------------------------

int frmMain::SelectedRow() const
{
    // The view of the list in front; without a view or a selection model, nothing counts as
    // selected.
    const ResultListView* view = m_resultWidgets.lstResult.at(std::size_t(mIntCurFrame));
    if (!view || !view->selectionModel())
        return -1;
    // Prefers the current row when it is selected; otherwise the first entry of selectedRows(), or
    // -1 when none is selected.
    const QModelIndex cur = view->selectionModel()->currentIndex();
    if (cur.isValid() && view->selectionModel()->isRowSelected(cur.row(), QModelIndex()))
        return cur.row();
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void frmMain::RenFile()
{
    const int row = SelectedRow();
    if (row < 0) {
        tell(LoadResStringOr(3015, QStringLiteral("Please select a file.")),
             LoadResStringOr(3016, QStringLiteral("Select file")));
        return;
    }
    ResultModel& m = m_results->list(mIntCurFrame);
    const QString path = m.fullPath(row);
    QString answer;
    // The prompt shows the full path on its second line and offers the current name. Cancel or an
    // empty answer ends the command.
    if (!platform::ui().inputBox(LoadResStringOr(3017, QStringLiteral("Please type a new file name for "))
                                     + QStringLiteral("\r\n") + path,
                                 LoadResStringOr(3018, QStringLiteral("Rename")), m.name(row), answer)
        || answer.isEmpty())
        return;
    if (answer == m.name(row))
        return; // the same name: nothing to do
    // The row's stamp goes to renameFile together with the new name.
    const platform::FileStamp stamp = RowStamp(m, row);
    const platform::FileOutcome o = platform::renameFile(path, stamp, answer);
    // On failure, the reason, when there is one, is added on a new line, and the row keeps its old
    // name.
    if (!o.done()) {
        QString text = LoadResStringOr(2017, QStringLiteral("File can't be renamed."));
        if (!o.reason.isEmpty())
            text += QStringLiteral("\r\n") + o.reason;
        tell(text, LoadResStringOr(2018, QStringLiteral("Can't rename")));
        return;
    }
    // The row takes the new name, then the lists are told of no removed files and one moved pair,
    // from the old path to the outcome's final path.
    m.setName(row, answer);
    m_results->AfterFileAction({}, {{path, o.finalPath}});
}

void frmMain::OpenFile()
{
    const int row = SelectedRow();
    if (row < 0) {
        tell(QStringLiteral("Please select a file."), QStringLiteral("Select file"));
        return;
    }
    // Handed to the desktop as a document, never started as a program; a file that is gone,
    // or that nothing takes, is told.
    platform::openPathOrTell(m_results->list(mIntCurFrame).fullPath(row));
}

void frmMain::OpenEditor()
{
    const int row = SelectedRow();
    if (row < 0) {
        tell(LoadResStringOr(3015, QStringLiteral("Please select a file.")),
             LoadResStringOr(3016, QStringLiteral("Select file")));
        return;
    }
    reportOnFailure(2020, "Open with default editor error.", [&] {
        // The editor set in the options, trimmed; when it is blank, the platform's default editor
        // is used. The file's full path is its only argument.
        QString editor = m_store->options().defaultEditor.trimmed();
        if (editor.isEmpty())
            editor = platform::defaultEditor();
        platform::shell().startProgram(editor, {m_results->list(mIntCurFrame).fullPath(row)});
    });
}

void frmMain::OpenFolder()
{
    const int row = SelectedRow();
    // Unlike rename, open and the editor, this command and the properties command end silently
    // when no row is selected.
    if (row < 0)
        return;
    // Opens the row's folder, not the file itself.
    platform::openPathOrTell(m_results->list(mIntCurFrame).folder(row));
}

void frmMain::ShowFileProp()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    platform::shell().showProperties(m_results->list(mIntCurFrame).fullPath(row));
}

void frmMain::IgnoreMarkedFiles()
{
    ResultModel& m = m_results->list(mIntCurFrame);
    // Drops the marked rows of the list in front and returns how many went; no file on disk is
    // touched. The count is shown even when it is 0, as "0 marked result files ignored."
    const int n = m.removeRowsIf([&](int r) { return m.isMarked(r); });
    platform::ui().messageBox(QString::number(n)
                                  + LoadResStringOr(1125, QStringLiteral(" marked result files ignored.")),
                              platform::MsgButtons::OK, platform::MsgIcon::Information,
                              LoadResStringOr(1126, QStringLiteral("Ignored result files")));
}
