#pragma once
// The controls of the main window, in groups as the window places them. Each control carries
// the object name given here (arrays as name + index: frmPath0..3, frmResult0..5,
// lstResult0..5), so that tests and screenshots find it by name. The window owns them (Qt
// parents); these structs only point at them.

#include "results/listkinds.h"

#include <QIcon>

#include <array>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeView;
class QWidget;
class ResultListView;

// The path page "1. Select Paths": four tab pages (folder and file types, size range, date,
// search target), Add and Remove, and the path list.
struct MainPathWidgets {
    QGroupBox* frmSelPath = nullptr;
    QTabWidget* TabPath = nullptr;
    std::array<QWidget*, 4> frmPath{};
    QComboBox* txtPath = nullptr;
    QPushButton* cmdBrowseFolder = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* txtExt = nullptr;
    QCheckBox* chkSubDir = nullptr;
    QCheckBox* chkExclude = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* txtMinSz = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtMaxSz = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* cmbDate = nullptr;
    QLineEdit* txtDate = nullptr;
    QLabel* Label8 = nullptr;
    QComboBox* cmbSrchArea = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QTreeView* lstPath = nullptr;
    std::array<QIcon, 2> imgPath; // path-row icons: [0] include (icon 1), [1] exclusion (icon 2)
};

// The search options and the Search / New Search buttons.
struct MainSearchWidgets {
    QFrame* fraSrch = nullptr;
    QGroupBox* fraSrchOpt = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lstSrchType = nullptr; // one checkable item per SrchType
    QPushButton* cmdDefine = nullptr;
    QCheckBox* chkHidden = nullptr;
    QCheckBox* chkProtectWinDir = nullptr;
    QCheckBox* chkVer = nullptr;
    QPushButton* cmdSrch = nullptr;
    QPushButton* cmdNewSrch = nullptr;
};

// The result tabs, one frame and one list per ResultFrame.
struct MainResultWidgets {
    QTabWidget* tabMain = nullptr;
    std::array<QWidget*, kResultListCount> frmResult{};
    std::array<ResultListView*, kResultListCount> lstResult{};
};

// The task and preview column.
struct MainTaskWidgets {
    QFrame* frmFileOp = nullptr;
    QPushButton* cmdTask = nullptr;
    QLabel* PicPreview = nullptr;
    QLabel* imgPreview = nullptr;
    QLineEdit* txtFilename = nullptr;
    QCheckBox* chkPreview = nullptr;
    QLabel* picError = nullptr;
};

// The status bar with its progress bar, and the window's two timers.
struct MainStatusWidgets {
    QStatusBar* StatusBar1 = nullptr;
    QLabel* msgBar = nullptr; // the status line: second panel of StatusBar1
    QProgressBar* pbMain = nullptr;
    QTimer* tmrProgress = nullptr; // 1000 ms, off at start
    QTimer* tmrUpdate = nullptr;   // 1000 ms, one-shot, off at start
};
