#pragma once
// A Ui that answers by script, for tests, the benchmark and runs without a display.
//
// Expected prompts are queued with their answers; every prompt is recorded in full. A prompt
// with nothing queued gets the fallback answer, by default the cautious one (Cancel for OK-Cancel
// and Retry-Cancel, No for Yes-No and Yes-No-Cancel, Abort for Abort-Retry-Ignore, OK for a
// box with OK alone, "" / cancel for inputs and dialogs), so that no test can hang.

#include "platform/ui.h"

#include <QList>
#include <deque>
#include <functional>

namespace platform {

struct Prompt {
    enum class Kind { MessageBox, InputBox, OpenFile, SaveFile, BrowseFolder };
    Kind kind = Kind::MessageBox;
    QString text;   // message or prompt
    QString title;
    MsgButtons buttons = MsgButtons::OK;
    MsgIcon icon = MsgIcon::None;
    QString detail; // default text, initial folder or start folder
    QString initialName;        // file dialogs: the name they open with
    QString defaultExt;         // save dialog: the extension added to a name without one
    QList<FileFilter> filters;  // file dialogs
    QString answerText; // what was answered for the text-returning prompts
    int answer = 0;     // what was answered for message boxes
    int defaultAnswer = 0; // message boxes: the button Enter presses (0: the box's first)
    bool scripted = false; // false when the fallback answered it
};

class ScriptedUi final : public Ui {
public:
    enum class Fallback { Cautious, Accept };

    explicit ScriptedUi(Fallback fallback = Fallback::Cautious) : m_fallback(fallback) {}

    // Queue the answer for the next message box. When textContains is not empty, the next box
    // must contain it; otherwise the answer is not used and the box gets the fallback.
    void expectMessage(int answer, const QString& textContains = {});
    // Queue the answer of the next input box, file dialog or folder browser ("" = cancel).
    void expectText(const QString& answer);

    const QList<Prompt>& prompts() const { return m_prompts; }
    int count() const { return int(m_prompts.size()); }
    void clear();
    // Number of queued answers that no prompt has taken yet.
    int pending() const { return int(m_messages.size() + m_texts.size()); }

    // Optional extra hook, called with every prompt after it has been recorded.
    std::function<void(const Prompt&)> onPrompt;

    int messageBox(const QString& text, MsgButtons buttons, MsgIcon icon,
                   const QString& title) override;
    int messageBoxDefault(const QString& text, MsgButtons buttons, MsgIcon icon,
                          const QString& title, int defaultAnswer) override;
    bool inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                  QString& answer) override;
    QString openFileDialog(const QString& title, const QList<FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName) override;
    QString saveFileDialog(const QString& title, const QList<FileFilter>& filters,
                           const QString& initialFolder, const QString& initialName,
                           const QString& defaultExt) override;
    QString browseForFolder(const QString& title, const QString& startFolder) override;

    // The answer the fallback gives to a message box with these buttons.
    static int cautiousAnswer(MsgButtons buttons);
    static int acceptingAnswer(MsgButtons buttons);

private:
    struct Queued { int answer; QString contains; };
    QString nextText(Prompt& p);
    int box(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
            int defaultAnswer);

    Fallback m_fallback;
    std::deque<Queued> m_messages;
    std::deque<QString> m_texts;
    QList<Prompt> m_prompts;
};

// Installs a Ui for the lifetime of the guard and puts the previous one back afterwards.
class UiGuard {
public:
    explicit UiGuard(Ui* u) : m_prev(setUi(u)) {}
    ~UiGuard() { setUi(m_prev); }
    UiGuard(const UiGuard&) = delete;
    UiGuard& operator=(const UiGuard&) = delete;
private:
    Ui* m_prev;
};

} // namespace platform
