#pragma once
// The options dialog: what makes two files duplicates or same-named, the comparison mode, the
// default editor, the default minimum size, the tip of the day and the tool tips; and two
// buttons that act at once: clearing the search histories and showing the warnings and tips
// again. Built at each showing, shown modally by the main window; edits live in the controls
// until OK. The logic (states, the size check) is in optionvalues.h.

#include <QDialog>
#include <QPointer>

class frmMain;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmOptions : public QDialog {
    Q_OBJECT
public:
    // The dialog of the main window owner, whose tool tips, minimum-size box, history combos
    // and store it changes.
    explicit frmOptions(frmMain& owner);
    ~frmOptions() override;

    // Fonts and captions for the build's language. Throws StringTableError for a missing entry.
    void InitLocale();
    // Localisation, then the controls take the option variables. Failures are reported.
    void Form_Load();

    // "Duplicate file definitions".
    QGroupBox* Frame1 = nullptr;
    QLabel* Label3 = nullptr;
    QCheckBox* chkFilename = nullptr; // always ticked, disabled
    QCheckBox* chkSameFileExt = nullptr;
    QLabel* Label4 = nullptr;
    QCheckBox* chkFileContent = nullptr;
    QCheckBox* Check1 = nullptr;      // "File Size": always ticked, disabled
    QCheckBox* chkDupFilename = nullptr;
    QLabel* Label7 = nullptr;
    QRadioButton* OptExact = nullptr;
    QRadioButton* OptFuzzy = nullptr;
    // "Default Editor".
    QGroupBox* Frame2 = nullptr;
    QLineEdit* txtEditor = nullptr;
    QPushButton* cmdBrowse = nullptr;
    // "Default min. file size".
    QGroupBox* Frame3 = nullptr;
    QLineEdit* txtMinFileSize = nullptr;
    QLabel* Label6 = nullptr;
    // "Misc.".
    QGroupBox* Frame4 = nullptr;
    QCheckBox* chkLoadTipsAtStartup = nullptr;
    QCheckBox* chkNoTooltips = nullptr;
    QPushButton* cmdClrHist = nullptr;
    QPushButton* cmdResetTips = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // OK: checks the minimum size (a failing check keeps the dialog open with the focus in the
    // box), switches the tool tips when the box differs from their state, stores the controls
    // in the option variables, puts the minimum size into the main window, closes.
    void OKButton_Click();
    // Closes; no variable changes.
    void CancelButton_Click();
    // Chooses the editor, starting from the stored one; the answer goes into txtEditor.
    void cmdBrowse_Click();
    // Deletes the three history sections of the store at once and trims the main window's
    // folder and file-type boxes to the separator and the presets.
    void cmdClrHist_Click();
    // Shows the warnings and tips again (five of the seven flags) and says so.
    void cmdResetTips_Click();
    // Checks the default minimum size; false when the focus must stay in the box.
    bool txtMinFileSize_Validate();

    // Escape and the close box: Cancel, without checking the minimum size.
    void reject() override;

protected:
    // Holds back the mouse press that took the focus to a control while a failing check of the
    // minimum size takes it back.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // The focus left txtMinFileSize for now, another control of the dialog.
    void focusLeftMinSize(QWidget* now);

    frmMain& m_owner;
    QPointer<QWidget> m_heldBack; // the control whose mouse press is held back
    QMetaObject::Connection m_focusWatch; // the application's focus changes
};
