#pragma once
// Help in the main window: F1 on a control opens the topic of its help context (its own, or
// the nearest container's), F1 in an open menu the topic of the highlighted entry, and the Help
// menu's commands open the start topic, the web pages, the mail link and the About box.
//
// Help contexts are kept as a property of the control or action (SetContext, ContextOf).

#include <QObject>
#include <QString>

class QMenu;
class QWidget;

class MainHelp : public QObject {
    Q_OBJECT
public:
    // Help for window: F1 anywhere in it opens the topic of the control with the focus. The
    // help folder is the program's folder until set otherwise.
    explicit MainHelp(QWidget* window);

    QString Folder() const { return m_folder; }
    void setFolder(const QString& folder) { m_folder = folder; }

    // The help context of a control or menu entry: its own, or the nearest container's; 0 when
    // none is set.
    static int ContextOf(const QObject* o);
    static void SetContext(QObject* o, int context);

    // Opens the help topic of a help context number (the start topic for 0). Returns false when
    // the topic is missing or could not be opened; a box then names the topic's file.
    bool ShowTopic(int context);
    // F1 in menu opens the topic of its highlighted entry and closes the menu.
    void WatchMenu(QMenu* menu);

    // The Help menu's commands. The start topic tells of a missing file, or one the desktop
    // does not take, by name; a link that cannot be made or opened is skipped.
    void ShowStartTopic();
    void OpenSupportForum();
    void OpenWebSite();
    void OpenMail();
    void ShowAbout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ForFocus();

    QString m_folder;
};
