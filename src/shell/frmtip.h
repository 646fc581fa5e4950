#pragma once
// The tip of the day: a small modeless window owned by the main window, showing a usage tip
// drawn at random from the tip file, with "Next Tip", "OK" and the "Show Tips at Startup" box,
// which stores its state at once. The window deletes itself when it closes.

#include <QDialog>
#include <QStringList>
#include <random>

class QCheckBox;
class QLabel;
class QPushButton;
class SettingsStore;

class frmTip : public QDialog {
    Q_OBJECT
public:
    // The tip window of owner; store receives the "Show Tips at Startup" box at once.
    frmTip(QWidget* owner, SettingsStore& store);
    ~frmTip() override;

    // Fonts and captions for the build's language. Throws StringTableError for a missing entry.
    void InitLocale();
    // Sets the window up: captions, the box ticked, the tips of tipFile (the instructions when
    // there is none) and a first tip. Failures are reported.
    void Form_Load(const QString& tipFile);

    // Loads the tips of a file and shows a first one; false when there is no tip file.
    bool LoadTips(const QString& fileName);
    // Draws a tip and shows it.
    void DoNextTip();
    // Shows the tip at CurrentTip; leaves the label as it is when there are no tips.
    void DisplayCurrentTip();

    void cmdNextTip_Click();
    void cmdOK_Click();
    void chkLoadTipsAtStartup_Click();

    // The draw starts from seed instead of the clock (tests).
    void setSeed(quint32 seed) { m_generator.seed(seed); }

    QStringList Tips;
    int CurrentTip = 0; // 1-based position of the tip shown

    QLabel* lblHeading = nullptr;
    QLabel* lblTipText = nullptr;
    QCheckBox* chkLoadTipsAtStartup = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdNextTip = nullptr;

private:
    SettingsStore& m_store;
    std::mt19937 m_generator;
};
