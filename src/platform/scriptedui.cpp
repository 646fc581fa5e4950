/*
 * Answers a Ui's prompts from two queues, one of message-box answers and one of texts for input
 * boxes, file dialogs and the folder browser. Each prompt is recorded as a Prompt before its
 * answer is returned. Both message-box calls go through box and every text prompt through
 * nextText, each taking and popping the front of its queue so answers are used in the order
 * queued. When nothing is queued, box uses the fallback chosen at construction, and nextText
 * leaves answerText empty.
 */
#include "platform/scriptedui.h"

namespace platform {

void ScriptedUi::expectMessage(int answer, const QString& textContains)
{
    m_messages.push_back({answer, textContains});
}

void ScriptedUi::expectText(const QString& answer) { m_texts.push_back(answer); }

// Drops the unused answers as well as the record, so a test can reuse one object.
void ScriptedUi::clear()
{
    m_messages.clear();
    m_texts.clear();
    m_prompts.clear();
}

int ScriptedUi::cautiousAnswer(MsgButtons buttons) { return platform::cautiousAnswer(buttons); }

// Picks the button that goes ahead: OK, Ignore for Abort-Retry-Ignore, Yes for both Yes-No boxes
// and Retry for Retry-Cancel. A value outside the enum gives OK.
int ScriptedUi::acceptingAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::OK:
    case MsgButtons::OKCancel: return ansOK;
    case MsgButtons::AbortRetryIgnore: return ansIgnore;
    case MsgButtons::YesNoCancel:
    case MsgButtons::YesNo: return ansYes;
    case MsgButtons::RetryCancel: return ansRetry;
    }
    return ansOK;
}

int ScriptedUi::messageBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title)
{
    return box(text, buttons, icon, title, 0);
}

int ScriptedUi::messageBoxDefault(const QString& text, MsgButtons buttons, MsgIcon icon,
                                  const QString& title, int defaultAnswer)
{
    return box(text, buttons, icon, title, defaultAnswer);
}

int ScriptedUi::box(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                    int defaultAnswer)
{
    Prompt p;
    p.kind = Prompt::Kind::MessageBox;
    p.text = text;
    p.title = title;
    p.buttons = buttons;
    p.icon = icon;
    p.defaultAnswer = defaultAnswer;
    // If the text does not match, the front answer is not popped, so a later box that does contain
    // it can still take it; this box gets the fallback.
    if (!m_messages.empty() &&
        (m_messages.front().contains.isEmpty() || text.contains(m_messages.front().contains))) {
        p.answer = m_messages.front().answer;
        p.scripted = true;
        m_messages.pop_front();
    } else {
        p.answer = m_fallback == Fallback::Accept ? acceptingAnswer(buttons) : cautiousAnswer(buttons);
    }
    m_prompts.push_back(p);
    if (onPrompt)
        onPrompt(p);
    return p.answer;
}

QString ScriptedUi::nextText(Prompt& p)
{
    if (!m_texts.empty()) {
        p.answerText = m_texts.front();
        p.scripted = true;
        m_texts.pop_front();
    }
    m_prompts.push_back(p);
    if (onPrompt)
        onPrompt(p);
    return p.answerText;
}

bool ScriptedUi::inputBox(const QString& prompt, const QString& title, const QString& defaultText,
                          QString& answer)
{
    Prompt p;
    p.kind = Prompt::Kind::InputBox;
    p.text = prompt;
    p.title = title;
    p.detail = defaultText;
    // This is checked before nextText, which pops the queue. A queued "" is used up and counts as
    // a cancel, just like an empty queue, and answer is left unchanged.
    const bool had = !m_texts.empty();
    const QString got = nextText(p);
    if (!had || got.isEmpty())
        return false;
    answer = got;
    return true;
}

QString ScriptedUi::openFileDialog(const QString& title, const QList<FileFilter>& filters,
                                   const QString& initialFolder, const QString& initialName)
{
    Prompt p;
    p.kind = Prompt::Kind::OpenFile;
    p.title = title;
    p.detail = initialFolder;
    p.initialName = initialName;
    p.filters = filters;
    return nextText(p);
}

QString ScriptedUi::saveFileDialog(const QString& title, const QList<FileFilter>& filters,
                                   const QString& initialFolder, const QString& initialName,
                                   const QString& defaultExt)
{
    Prompt p;
    p.kind = Prompt::Kind::SaveFile;
    p.title = title;
    p.detail = initialFolder;
    p.initialName = initialName;
    p.defaultExt = defaultExt;
    p.filters = filters;
    return nextText(p);
}

QString ScriptedUi::browseForFolder(const QString& title, const QString& startFolder)
{
    Prompt p;
    p.kind = Prompt::Kind::BrowseFolder;
    p.title = title;
    p.detail = startFolder;
    return nextText(p);
}

} // namespace platform
