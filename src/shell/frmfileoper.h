#pragma once
// The confirmation dialog of the Move, Copy and Delete commands: the question, the first marked
// files and the options of the operation. "&Yes" checks the destination and hands the operation
// to the engine (results/fileoper.h), "&No", Esc and closing leave without one. The dialog is
// window-modal on the main window, made once and afterwards only hidden, so that its choices
// (but "Respond with Yes to All", unticked at each opening) and the folder last chosen through
// Browse carry over to the next command while the program runs. A delete or move names the
// number of marked files and their total size before the first of them.
//
// While the engine works the dialog stays on screen: "&Yes" is disabled and the other button
// reads "&Cancel" and asks the run to stop before its next file.

#include "results/fileoper.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class frmMain;

class frmFileOper : public QDialog {
    Q_OBJECT
public:
    explicit frmFileOper(frmMain& owner);

    QLabel* lblMsg = nullptr;
    QLabel* imgWarning = nullptr;
    QLabel* lblNotes = nullptr;
    QGroupBox* fraDest = nullptr;
    QLineEdit* txtDestination = nullptr;
    QPushButton* cmdBrowse = nullptr;
    QCheckBox* chkYesToAll = nullptr;
    QCheckBox* chkDirStruct = nullptr;
    QCheckBox* chkOpenDestDir = nullptr;
    QCheckBox* chkCreateFolders = nullptr;
    QCheckBox* chkRemoveEmptyDir = nullptr;
    QFrame* fraDel = nullptr;
    QRadioButton* optRecycleBin = nullptr;
    QRadioButton* optDelPermanently = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    int mIntOpType = fotDelete;
    QString mStrDest; // the folder last chosen through Browse

    // Prepare the dialog for the operation, then show it modally until it is hidden.
    void MoveFiles();
    void CopyFiles();
    void DelFiles();
    void SetOpType(FileOpType op);

    // The operation the dialog's choices describe (the destination as typed).
    FileOperRequest Request() const;

    void OKButton_Click();
    void CancelButton_Click();
    void cmdBrowse_Click();

    // True while the engine works.
    bool IsRunning() const { return m_running; }
    // The report of the last operation started with "&Yes".
    const FileOperReport& LastReport() const { return m_report; }

    // Shows the dialog modally; replaced by tests, which click through it instead.
    std::function<void(frmFileOper&)> ShowModal;

protected:
    void reject() override;

private:
    void showFor(FileOpType op);

    frmMain& m_owner;
    bool m_running = false;
    FileOperReport m_report;
};
