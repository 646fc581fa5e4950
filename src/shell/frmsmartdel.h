#pragma once
// The Zovir Ozovuz dialog: the user's rules for marking the rows of the result list in front
// (by date, size and version on the "Basic" page; by name pattern, by folder and keep at least
// one on the "More" page). "Mark" hands them to DoSmartMarker, stores the pattern history,
// schedules the status recount and closes; when marking fails the dialog stays open and nothing
// is stored. Each opening starts afresh from the list in front.
//
// No button is the default: Enter never marks. Esc closes, F1 opens the help topic.

#include <QDialog>
#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class FilePresence;
class cTooltip;
class frmMain;

class frmSmartDel : public QDialog {
public:
    // Sets the dialog up (Form_Load) from main's list in front.
    explicit frmSmartDel(frmMain& main);
    ~frmSmartDel() override;

    QTabWidget* TabOptions = nullptr;
    std::array<QWidget*, 2> frmOptions{};
    QLabel* lblHeading = nullptr;
    QLabel* lblRequirement = nullptr;
    QLabel* lblToDo = nullptr;
    QComboBox* lstDate = nullptr;
    QComboBox* lstSize = nullptr;
    QComboBox* lstVer = nullptr;
    QComboBox* cmbPattern = nullptr;
    QTreeWidget* lstFolder = nullptr;
    QCheckBox* chkSubFolder = nullptr;
    QPushButton* cmdGetSelections = nullptr;
    QPushButton* cmdSelAll = nullptr;
    QPushButton* cmdClrAll = nullptr;
    QCheckBox* chkLeaveAtLeast1 = nullptr;
    QComboBox* lstLeaveDate = nullptr;
    QComboBox* lstLeaveVer = nullptr;
    QPushButton* cmdHelp = nullptr;
    QPushButton* cmdClearMarks = nullptr;
    QPushButton* cmdMark = nullptr;
    QPushButton* CancelButton = nullptr;

    // The probe of the final keep pass (the file system's unless set; not owned).
    void setPresence(const FilePresence* presence) { m_presence = presence; }
    // The pause of the attention flash (tests pass one that does not wait).
    void setFlashWait(std::function<void(double)> wait) { m_flashWait = std::move(wait); }

    void InitLocale();
    // "Mark": true when the rows were marked (the dialog is then closed).
    bool cmdMark_Click();
    void cmdGetSelections_Click();
    void cmdClearMarks_Click();
    void cmdHelp_Click();
    void SelectAllFolders(bool selected);

private:
    void build();
    // The "More" page: pattern, folders, keep at least one.
    void buildMorePage();
    // A label of the dialog's label list (m_labels[i]).
    QLabel* label(QWidget* parent, int i, const char* name);
    void Init();
    void InitLocaleCaption();

    frmMain& m_main;
    const FilePresence* m_presence = nullptr;
    std::function<void(double)> m_flashWait;
    std::unique_ptr<cTooltip> m_smartTooltip;
    std::array<QLabel*, 9> m_labels{};
};
