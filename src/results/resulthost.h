#pragma once
// What the result lists need from the window around them: the tab strip with one tab per list,
// the two menus that are switched off while the lists are being rebuilt, the redraw lock of a
// list, and the progress display (timer, bar and status line). The main window implements it;
// tests use a recording fake.

#include <QString>

class ResultHost {
public:
    virtual ~ResultHost() = default;

    // Tab i (0..5) of the tab strip belongs to result list i.
    virtual void setTabCaption(int tab, const QString& caption) = 0;
    // The index of the list in front (0..5).
    virtual int currentTab() const = 0;
    // Brings tab i to the front as a click on it would (showing its list).
    virtual void setCurrentTab(int tab) = 0;

    // The menus "Search Sess&ion" and "3. &Result Files", switched together.
    virtual void setResultMenusEnabled(bool enabled) = 0;
    virtual bool resultMenusEnabled() const = 0;

    // The check box "Show File Version": the search fills the version column as it lists.
    virtual bool showFileVersion() const = 0;

    // Stops (true) or resumes (false) the redrawing of result list i.
    virtual void setListRedrawLocked(int list, bool locked) = 0;

    // The progress display: the one-second timer that redraws the status line and the bar from
    // the progress state, the bar itself (0..100) and the status-line text.
    virtual void setProgressTimer(bool on) = 0;
    virtual void setProgressBar(int value) = 0;
    virtual void setStatusText(const QString& text) = 0;

    // After a search: a window in its normal state gets its height and is moved back onto the
    // work area (see PlaceWindowAfterSearch). Does nothing by default.
    virtual void placeWindowAfterSearch() {}
};
