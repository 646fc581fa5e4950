/*
 * Handles the events of the path page. It reads the editors through PathPageView and checks a
 * typed row with CheckPathRow against the rows already in the PathListModel. It then appends the
 * row, or shows a message and focuses the control at fault. Date presets become a date text
 * computed from an injected today function, size boxes are checked when focus leaves them, and the
 * Exclude tick enables or disables the per-folder fields. Most handlers catch exceptions, so a
 * failing view call ends the handler without the exception escaping it.
 */
#include "shell/pathpage.h"

#include "app/settingsstore.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/modmymsgbox.h"
#include "foundation/stringtable.h"
#include "platform/ui.h"
#include "shell/pathlistmodel.h"

#include <QListWidget>

#include <exception>
#include <new>

// m_today returns the system date; holding it as a function lets the presets be computed from
// another day.
PathPage::PathPage(PathPageView& view, PathListModel& list, PathRowProbes probes,
                   DontShowFlags& dontShow)
    : m_view(view), m_list(list), m_dontShow(dontShow), m_probes(std::move(probes)),
      m_today([] { return QDate::currentDate(); })
{
}

bool PathPage::cmdAdd_Click()
{
    try {
        const PathRowInput in = m_view.Editors();
        const PathRowCheck c = CheckPathRow(in, m_list.rows(), m_probes);
        if (c.outcome != PathRowOutcome::Ok) {
            // The message is shown before focus moves, and the row is not added.
            ShowPathRowMessage(c.outcome, in);
            switch (c.outcome) {
            case PathRowOutcome::NoFileType:
            case PathRowOutcome::SlashInFileType:
                // A file-type fault flashes the box as well as focusing it; the other listed
                // outcomes only move the focus, and unlisted ones leave it where it is.
                m_view.Flash(PathCtrl::txtExt);
                m_view.SetFocusTo(PathCtrl::txtExt);
                break;
            case PathRowOutcome::FolderMissing:
                m_view.SetFocusTo(PathCtrl::txtPath);
                break;
            case PathRowOutcome::MinNegative:
            case PathRowOutcome::MinInvalid:
                m_view.SetFocusTo(PathCtrl::txtMinSz);
                break;
            case PathRowOutcome::MaxNegative:
            case PathRowOutcome::MaxInvalid:
                m_view.SetFocusTo(PathCtrl::txtMaxSz);
                break;
            case PathRowOutcome::BadDate:
                m_view.SetFocusTo(PathCtrl::txtDate);
                break;
            default:
                break;
            }
            return false;
        }
        // The whole-drive note comes before the append and the protected-folder warning after it;
        // each can be suppressed by its own don't-show flag, and neither stops the row from being
        // added.
        if (c.wholeDrive)
            MyMsgBoxNSettings(m_dontShow.DontShowSrchPersonal, LoadResString(1023), LoadResString(1024),
                              mmiTips);
        m_list.appendRow(c.row);
        if (c.protectedFolder)
            MyMsgBoxNSettings(m_dontShow.DontShowWarmExcludedWin, LoadResString(1030),
                              LoadResString(1031), mmiTips);
        m_view.AddHistories();
        // A pattern belongs to the row it was typed for: the next folder takes every file
        // unless a pattern is typed for it (the one just used stays in the history).
        m_view.SetFileTypeText(QString::fromLatin1(kAllFilesPattern));
        return true;
    } catch (const AppError& e) {
        ReportError(e.number(), LoadResStringOr(2003, QStringLiteral("ExecSrch Error.")));
    } catch (const std::bad_alloc&) {
        ReportError(errOutOfMemory, LoadResStringOr(2003, QStringLiteral("ExecSrch Error.")));
    } catch (const std::exception&) {
        ReportError(errInvalidCall, LoadResStringOr(2003, QStringLiteral("ExecSrch Error.")));
    }
    // Reached only after an exception has been reported.
    return false;
}

void PathPage::cmdRemove_Click()
{
    try {
        const int row = m_view.SelectedPathRow();
        // A negative row means nothing is selected, so nothing is removed.
        if (row >= 0)
            m_list.removePathRow(row);
    } catch (const std::exception&) {
    }
}

void PathPage::chkExclude_Click(bool excludeTicked)
{
    // Ticking Exclude disables these six fields, and unticking enables them; each call has its own
    // try, so one failure does not stop the rest.
    const bool on = !excludeTicked;
    for (PathCtrl c : {PathCtrl::chkSubDir, PathCtrl::txtMinSz, PathCtrl::txtMaxSz, PathCtrl::cmbDate,
                       PathCtrl::txtDate, PathCtrl::cmbSrchArea}) {
        try {
            m_view.SetCtrlEnabled(c, on);
        } catch (const std::exception&) {
        }
    }
}

// Any and Specified have no fixed offset and give a null QDate; for example, LastMonth from 31
// March gives the last day of February.
QDate PathPage::PresetDate(DatePreset preset, const QDate& today)
{
    switch (preset) {
    case DatePreset::LastDay: return today.addDays(-1);
    case DatePreset::LastWeek: return today.addDays(-7);
    case DatePreset::LastMonth: return today.addMonths(-1); // the day clamped to the month's end
    case DatePreset::LastYear: return today.addYears(-1);   // 29 February gives 28 February
    default: return QDate();
    }
}

void PathPage::cmbDate_Click(int index)
{
    const auto specified = int(DatePreset::Specified);
    try {
        m_view.SetDateVisible(index == specified);
    } catch (const std::exception&) {
    }
    // Indices below 0 or above Specified change only the visibility of the date box.
    if (index < 0 || index > specified)
        return;
    try {
        const auto preset = DatePreset(index);
        if (preset == DatePreset::Any)
            m_view.SetDateText(QString());
        else if (preset == DatePreset::Specified) {
            // Specified keeps a date already typed and fills in today's date only when the box is
            // empty.
            if (m_view.DateText().isEmpty())
                m_view.SetDateText(RowDateText(m_today()));
        } else
            m_view.SetDateText(RowDateText(PresetDate(preset, m_today())));
    } catch (const std::exception&) {
    }
}

// Returns true when the box text is refused, after showing the message and sending the focus back;
// false lets the focus leave.
bool PathPage::SizeBoxLeaving(PathCtrl box)
{
    const bool isMin = box == PathCtrl::txtMinSz;
    const PathRowInput in = m_view.Editors();
    const SizeTextCheck check = CheckSizeText(isMin ? in.minSz : in.maxSz);
    if (check == SizeTextCheck::Ok)
        return false;
    PathRowOutcome outcome;
    // Negative and otherwise invalid texts get separate outcomes, so the message can name the
    // case.
    if (check == SizeTextCheck::Negative)
        outcome = isMin ? PathRowOutcome::MinNegative : PathRowOutcome::MaxNegative;
    else
        outcome = isMin ? PathRowOutcome::MinInvalid : PathRowOutcome::MaxInvalid;
    try {
        ShowPathRowMessage(outcome, in);
    } catch (const std::exception&) {
    }
    m_view.SetFocusTo(box);
    return true;
}

void PathPage::cmdBrowseFolder_Click()
{
    try {
        // Browsing starts at the typed path, or at the root when it is empty; an empty result, as
        // from a cancelled dialog, keeps the current text.
        QString start = m_view.Editors().path;
        if (start.isEmpty())
            start = QStringLiteral("/");
        const QString chosen = m_view.BrowseForFolder(LoadResString(1002), start);
        if (!chosen.isEmpty())
            m_view.SetPathText(chosen);
    } catch (const std::exception&) {
    }
}

// True if any entry is set; false for an empty vector.
bool AtLeast1Chk(const std::vector<bool>& selected)
{
    for (bool s : selected)
        if (s)
            return true;
    return false;
}

bool AtLeast1Chk(const QListWidget& list)
{
    std::vector<bool> selected;
    for (int i = 0; i < list.count(); ++i) {
        const QListWidgetItem* item = list.item(i);
        const bool checkable = item->flags() & Qt::ItemIsUserCheckable;
        // Checkable items count when checked, others when selected; for example, one checked
        // checkable item with nothing selected gives true.
        selected.push_back(checkable ? item->checkState() == Qt::Checked : item->isSelected());
    }
    return AtLeast1Chk(selected);
}
