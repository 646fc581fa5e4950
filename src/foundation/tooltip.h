#pragma once
// cTooltip: the hover texts of one form's controls.
//
// The form creates one object, calls Create with itself, adds each control as a tool with
// AddTool and sets the texts with ToolText. The object watches each tool's mouse-hover requests
// (for a list, those of its viewport) and shows the tool's text itself, so that the tip stays
// for the time set with DelayTime type 2 and wraps at the width set with MaxTipWidth. Texts are
// plain: CR LF (or LF) starts a new line, and nothing in a text (a file name with "<b>", an
// "&amp;") is read as markup. A tool with an empty text shows no tip.
//
// The object does not own the form or the controls. Releasing it stops the tips; a control that
// is destroyed stops being a tool.

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class cTooltip : public QObject {
public:
    explicit cTooltip(QObject* parent = nullptr);
    ~cTooltip() override;

    // Makes the tips of frm. True when the object has its form afterwards (also when it had one
    // already: a second Create changes nothing). A null form is reported ("cTooltip Create
    // error.") and gives false.
    bool Create(QWidget* frm);

    // Adds ctrl as a new tool with the hover text text (may be empty). False before Create,
    // for a control that is a tool already (its text stays), and for a null control (reported
    // with "AddTool error.").
    bool AddTool(QWidget* ctrl, const QString& text);

    // Sets one of the delays, dwType & 3: 2 how long a tip stays up; 3 the wait before a tip
    // appears and 1 the wait between tips are kept but the platform's own waits are used;
    // 0 sets all three from one value (stay 10 times, between tips a fifth). Nothing before
    // Create.
    void DelayTime(quint32 dwType, quint32 dwMilliSecs);

    // The width in pixels at which tip texts wrap; 0 or less: no limit. Nothing before Create.
    void MaxTipWidth(int cx);

    // The number of tools; 0 before Create.
    int ToolCount() const;

    // Replaces the hover text of an existing tool; a tip showing for that tool shows the new
    // text at once (an empty text hides it). A control that is not a tool is left alone.
    void ToolText(QWidget* ctrl, const QString& text);

    // The hover text of a tool; "" for a control that is not a tool.
    QString ToolText(const QWidget* ctrl) const;
    bool IsTool(const QWidget* ctrl) const;

    // How long a tip stays up (ms; -1 until DelayTime type 2 sets it) and the wrap width.
    int autoPopTime() const { return m_autoPop; }
    int maxTipWidth() const { return m_maxWidth; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tool {
        const QObject* id;        // the control, also after it is gone (for removal only)
        QPointer<QWidget> widget; // the control
        QPointer<QWidget> viewport; // a list's viewport, where its hover requests arrive
        QString text;
    };
    // The tool of a control (or, with viewportToo, of a list's viewport); -1 when none.
    int indexOf(const QObject* obj, bool viewportToo) const;
    void show(const Tool& tool, const QPoint& globalPos, QWidget* over);
    void forget(const QObject* ctrl);

    QPointer<QWidget> m_form;
    QList<Tool> m_tools;
    int m_autoPop = -1;
    int m_initial = -1;
    int m_reshow = -1;
    int m_maxWidth = -1;
    const QObject* m_shownFor = nullptr;
};

// Splits a tip text into its display lines: CR LF, LF and CR start a new line; with maxWidth
// above 0 a line wider than maxWidth pixels (in font) is wrapped at word boundaries, and a
// single word wider than that is broken where it must.
QStringList TipLines(const QString& text, const QFont& font, int maxWidth);

// The text handed to the platform tip: the lines of TipLines as plain text, every character
// escaped so that nothing reads as markup, blanks kept, no further wrapping.
QString TipDisplayText(const QString& text, const QFont& font, int maxWidth);
