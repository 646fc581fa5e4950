#pragma once
// The tool tips of the main window: one tool-tip object over every named control of the window
// (labels, images and menus excepted), with an empty text until one is set, and the tips of the
// commands read from the string table. Off until Init; Remove turns them off again.

#include <QString>

#include <initializer_list>
#include <memory>

class QWidget;
class cTooltip;

class MainTooltips {
public:
    // A control and the string entry of its tip.
    struct Tip {
        QWidget* control;
        int textId;
    };

    MainTooltips();
    ~MainTooltips();
    MainTooltips(const MainTooltips&) = delete;
    MainTooltips& operator=(const MainTooltips&) = delete;

    // Turns the tips on for window: every named child control but labels, images, menus and
    // keep (which keeps a tip of its own) becomes a tool, then the tips get their texts. A step
    // that fails is skipped.
    void Init(QWidget* window, const QWidget* keep, std::initializer_list<Tip> tips);
    // Turns the tips off.
    void Remove();
    bool On() const { return m_tooltip != nullptr; }
    // The tool-tip object; null while the tips are off.
    cTooltip* Tooltip() const { return m_tooltip.get(); }

private:
    std::unique_ptr<cTooltip> m_tooltip;
};
