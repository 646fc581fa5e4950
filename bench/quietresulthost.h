#pragma once
// A result-list host for the benchmarks: no window, no tab strip, no menus. It remembers the
// last tab caption it was given, so a benchmark can print it.

#include "results/resulthost.h"

#include <QString>

class QuietResultHost : public ResultHost {
public:
    explicit QuietResultHost(int current = 0) : m_current(current) {}
    void setTabCaption(int, const QString& caption) override { last = caption; }
    int currentTab() const override { return m_current; }
    void setCurrentTab(int) override {}
    void setResultMenusEnabled(bool) override {}
    bool resultMenusEnabled() const override { return true; }
    bool showFileVersion() const override { return false; }
    void setListRedrawLocked(int, bool) override {}
    void setProgressTimer(bool) override {}
    void setProgressBar(int) override {}
    void setStatusText(const QString&) override {}
    QString last;

private:
    int m_current;
};
