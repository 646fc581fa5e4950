#pragma once
// The logic of the path page "1. Select Paths": adding and removing path-list rows, the
// exclusion switch, the date presets, the size-box checks and the folder browser. It reaches
// the page's widgets only through PathPageView, so it runs in tests without a window;
// PathPageWiring connects it to the main window's widgets.

#include "search/pathrowcheck.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

struct DontShowFlags;
class PathListModel;
class QListWidget;

// The page's editors, as the checks and the focus moves name them.
enum class PathCtrl { txtPath, txtExt, chkSubDir, chkExclude, txtMinSz, txtMaxSz, cmbDate, txtDate,
                      cmbSrchArea };

// The items of the date preset list cmbDate, in list order.
enum class DatePreset { Any, LastDay, LastWeek, LastMonth, LastYear, Specified };

// What the page logic needs of the page's widgets.
class PathPageView {
public:
    virtual ~PathPageView() = default;
    // The editors' contents.
    virtual PathRowInput Editors() const = 0;
    // Draws the user's eye to a control (FlashCtrl).
    virtual void Flash(PathCtrl ctrl) = 0;
    virtual void SetFocusTo(PathCtrl ctrl) = 0;
    virtual void SetCtrlEnabled(PathCtrl ctrl, bool enabled) = 0;
    virtual QString DateText() const = 0;
    virtual void SetDateText(const QString& text) = 0;
    virtual void SetDateVisible(bool visible) = 0;
    virtual void SetPathText(const QString& text) = 0;
    // Puts text into the file-type box.
    virtual void SetFileTypeText(const QString& text) = 0;
    // AddHistory on the folder box, then on the file-type box.
    virtual void AddHistories() = 0;
    // The selected row of the path list, or -1.
    virtual int SelectedPathRow() const = 0;
    // The folder browser with the main window as owner: the chosen folder, or "" on cancel.
    virtual QString BrowseForFolder(const QString& title, const QString& startFolder) = 0;
};

// The file-type box's text for every file, which the box shows at start and after each Add.
inline constexpr const char* kAllFilesPattern = "*.*";

class PathPage {
public:
    // dontShow: the flags of the whole-drive advice and the protected-folder notice (not owned).
    PathPage(PathPageView& view, PathListModel& list, PathRowProbes probes, DontShowFlags& dontShow);

    // The day cmbDate counts back from; the current date unless replaced (tests).
    void setToday(std::function<QDate()> today) { m_today = std::move(today); }

    // The Add button. Checks the editors (CheckPathRow) and either shows the outcome's message,
    // moves the focus to the box at fault and stops, or appends the row, shows the whole-drive
    // advice and the protected-folder notice as they apply and puts the folder and file types
    // into their histories; the file-type box then goes back to kAllFilesPattern. A stop leaves the list and the histories unchanged; a duplicate
    // stops silently. An unexpected failure is reported ("ExecSrch Error.") and adds nothing.
    // Returns true when a row was added.
    bool cmdAdd_Click();
    // The Remove button and a double click on the list: removes the selected row, if any.
    void cmdRemove_Click();
    // The exclusion box changed: the include-only editors (sub-folders, sizes, date, scope) are
    // enabled exactly when it is clear.
    void chkExclude_Click(bool excludeTicked);
    // A choice in cmbDate (index in DatePreset order; -1 = none): the date box is visible only
    // for "Specified" and gets the preset's date as regional date-only text (four-digit year);
    // "Any" empties it; "Specified" keeps a date already there and otherwise takes today.
    void cmbDate_Click(int index);
    // The size box (txtMinSz or txtMaxSz) is about to lose the focus. Shows the negative-size
    // message or "Invalid file size." when its text fails CheckSizeText. Returns true when the
    // focus must stay (or go back) in the box.
    bool SizeBoxLeaving(PathCtrl box);
    // The Browse button: the folder browser starts at the folder box's text ("/" when empty); a
    // chosen folder becomes the folder box's text.
    void cmdBrowseFolder_Click();

    // The date a preset stands for, counted back from today; an invalid date for Any and for
    // Specified.
    static QDate PresetDate(DatePreset preset, const QDate& today);

private:
    PathPageView& m_view;
    PathListModel& m_list;
    DontShowFlags& m_dontShow;
    PathRowProbes m_probes;
    std::function<QDate()> m_today;
};

// True when at least one item is selected; false for an empty list. The item that counts as
// selected is given by the caller.
bool AtLeast1Chk(const std::vector<bool>& selected);
// The same for a list box: an item counts when it is checked (checkable items) or selected.
bool AtLeast1Chk(const QListWidget& list);
