#pragma once
// The main window's side of the search locking: which widget each locked control is, how the
// result lists are emptied, where the status line, the bar and the timer are.

#include "shell/srchlock.h"

#include <functional>

class frmMain;

class MainSrchLock final : public SrchLockHost {
public:
    explicit MainSrchLock(frmMain& window) : m_w(window) {}

    // Clears the picture preview at the start of a run; nothing until the preview sets it.
    void setClrPreview(std::function<void()> clear) { m_clrPreview = std::move(clear); }

    void ClearResultList(int k) override;
    void UpdateCount(int list) override;
    void ClrPreview() override;
    void SetSrchCaption(const QString& caption) override;
    void SetCtrlEnabled(SrchCtrl ctrl, bool enabled) override;
    void SetStatus(const QString& text) override;
    void SetProgressTimer(bool on) override;
    void SetProgressBar(int value) override;

private:
    frmMain& m_w;
    std::function<void()> m_clrPreview;
};
