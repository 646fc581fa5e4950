#pragma once
// Connects the path page's widgets to PathPage: the page's buttons, boxes and list call the
// page logic, and the logic reads and changes the widgets through this PathPageView. It also
// gives the path list its hover tips (unless NoTooltips is 1).

#include "shell/pathpage.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;
class cTooltip;
class ItemTip;
class PathListModel;

// The page's widgets (owned by the main window).
struct PathPageWidgets {
    QWidget* owner = nullptr; // the main window, owner of the folder browser
    QComboBox* txtPath = nullptr;
    QComboBox* txtExt = nullptr;
    QCheckBox* chkSubDir = nullptr;
    QCheckBox* chkExclude = nullptr;
    QLineEdit* txtMinSz = nullptr;
    QLineEdit* txtMaxSz = nullptr;
    QComboBox* cmbDate = nullptr;
    QLineEdit* txtDate = nullptr;
    QComboBox* cmbSrchArea = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdBrowseFolder = nullptr;
    QTreeView* lstPath = nullptr;
};

struct DontShowFlags;

class PathPageWiring : public QObject, public PathPageView {
public:
    // Puts a PathListModel into lstPath (with the given icons) and connects the widgets. tip
    // returns the main window's tooltip object, or null while no hover tips are shown (the
    // tool tips are off); dontShow: the
    // flags of the page's advice boxes (not owned).
    PathPageWiring(const PathPageWidgets& widgets, PathRowProbes probes, DontShowFlags& dontShow,
                   std::function<cTooltip*()> tip, QObject* parent = nullptr);
    ~PathPageWiring() override;

    PathPage& page() { return *m_page; }
    PathListModel& list() { return *m_model; }

    PathRowInput Editors() const override;
    void Flash(PathCtrl ctrl) override;
    void SetFocusTo(PathCtrl ctrl) override;
    void SetCtrlEnabled(PathCtrl ctrl, bool enabled) override;
    QString DateText() const override;
    void SetDateText(const QString& text) override;
    void SetDateVisible(bool visible) override;
    void SetPathText(const QString& text) override;
    void SetFileTypeText(const QString& text) override;
    void AddHistories() override;
    int SelectedPathRow() const override;
    QString BrowseForFolder(const QString& title, const QString& startFolder) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* widget(PathCtrl ctrl) const;

    PathPageWidgets m_w;
    PathListModel* m_model = nullptr;
    std::unique_ptr<PathPage> m_page;
    std::function<cTooltip*()> m_tip;
    ItemTip* m_itemTip = nullptr;
    bool m_inSizeCheck = false;
};
