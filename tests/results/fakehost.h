/*
 * Stands in for the window: each override stores its argument in a public field that tests read
 * back. Menu, redraw-lock and timer changes are also appended to events, so their order can be
 * checked. The six-slot arrays are written through at(), so a tab or list index outside 0–5 throws
 * instead of writing past the end.
 */
#pragma once
// A result host that records what the lists ask of the window.

#include "results/resulthost.h"

#include <QStringList>
#include <array>
#include <vector>

class FakeResultHost : public ResultHost {
public:
    std::array<QString, 6> captions;
    int current = 0;
    // Keeps every setCurrentTab call, repeats included, while current holds only the last one.
    std::vector<int> tabsChosen;
    bool menusEnabled = true;
    bool showVersions = false;
    std::array<bool, 6> redrawLocked{};
    bool timerOn = false;
    // Stays -1 until setProgressBar is first called.
    int bar = -1;
    QString status;
    QStringList events; // "menus off", "lock 1", "timer on", ...

    void setTabCaption(int tab, const QString& caption) override { captions.at(tab) = caption; }
    int currentTab() const override { return current; }
    void setCurrentTab(int tab) override
    {
        tabsChosen.push_back(tab);
        current = tab;
    }
    void setResultMenusEnabled(bool enabled) override
    {
        menusEnabled = enabled;
        events << (enabled ? QStringLiteral("menus on") : QStringLiteral("menus off"));
    }
    bool resultMenusEnabled() const override { return menusEnabled; }
    bool showFileVersion() const override { return showVersions; }
    void setListRedrawLocked(int list, bool locked) override
    {
        redrawLocked.at(list) = locked;
        events << QStringLiteral("%1 %2").arg(locked ? "lock" : "unlock").arg(list);
    }
    void setProgressTimer(bool on) override
    {
        timerOn = on;
        events << (on ? QStringLiteral("timer on") : QStringLiteral("timer off"));
    }
    void setProgressBar(int value) override { bar = value; }
    void setStatusText(const QString& text) override { status = text; }
};
