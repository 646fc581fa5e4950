/*
 * Keeps a list of tools (a control, its text and, for a scroll area, its viewport) and shows their
 * tips itself: eventFilter catches a ToolTip event, indexOf finds the tool, and show renders its
 * text through TipDisplayText with the stored width and stay time. m_shownFor names the tool whose
 * tip is up, so that ToolText can redraw it and forget can clear it when its control is destroyed.
 */
#include "foundation/tooltip.h"

#include "foundation/errors.h"

#include <QAbstractScrollArea>
#include <QHelpEvent>
#include <QTextLayout>
#include <QToolTip>

cTooltip::cTooltip(QObject* parent) : QObject(parent) {}

cTooltip::~cTooltip()
{
    // Hides the tip only when one of these tools was the last to show one.
    if (m_shownFor)
        QToolTip::hideText();
    for (const Tool& t : std::as_const(m_tools)) {
        if (t.widget)
            t.widget->removeEventFilter(this);
        if (t.viewport)
            t.viewport->removeEventFilter(this);
    }
}

bool cTooltip::Create(QWidget* frm)
{
    if (m_form)
        return true;
    if (!frm) {
        ReportError(errObjectNotSet, QStringLiteral("cTooltip Create error."));
        return false;
    }
    m_form = frm;
    // Tips show also while the form is not the active window.
    frm->window()->setAttribute(Qt::WA_AlwaysShowToolTips);
    return true;
}

int cTooltip::indexOf(const QObject* obj, bool viewportToo) const
{
    if (!obj)
        return -1;
    // Linear search; with viewportToo, a request arriving at a list's viewport maps back to the
    // list's tool.
    for (int i = 0; i < m_tools.size(); ++i)
        if (m_tools[i].id == obj || (viewportToo && m_tools[i].viewport == obj))
            return i;
    return -1;
}

bool cTooltip::AddTool(QWidget* ctrl, const QString& text)
{
    if (!m_form)
        return false;
    if (!ctrl) {
        ReportError(errObjectNotSet, QStringLiteral("AddTool error."));
        return false;
    }
    if (indexOf(ctrl, false) >= 0)
        return false;
    Tool tool{ctrl, ctrl, nullptr, text};
    ctrl->installEventFilter(this);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(ctrl)) {
        tool.viewport = area->viewport();
        tool.viewport->installEventFilter(this);
    }
    // destroyed passes the dying control, so forget drops its tool and the viewport's filter.
    connect(ctrl, &QObject::destroyed, this, &cTooltip::forget);
    m_tools.push_back(tool);
    return true;
}

void cTooltip::forget(const QObject* ctrl)
{
    for (int i = 0; i < m_tools.size(); ++i) {
        if (m_tools[i].id == ctrl) {
            if (m_tools[i].viewport)
                m_tools[i].viewport->removeEventFilter(this);
            // At most one entry can match, since AddTool refuses a control that is already listed.
            m_tools.removeAt(i);
            break;
        }
    }
    if (m_shownFor == ctrl)
        m_shownFor = nullptr;
}

void cTooltip::DelayTime(quint32 dwType, quint32 dwMilliSecs)
{
    if (!m_form)
        return;
    // Values above INT_MAX are clamped so that every delay fits an int.
    const int ms = int(qMin<quint32>(dwMilliSecs, 0x7fffffff));
    switch (dwType & 3) {
    case 0:
        // Type 0 with 1000 ms gives a wait of 1000, 200 between tips and a stay of 10000. The stay
        // is multiplied in 64 bits and capped, so 300000000 ms gives 2147483647.
        m_initial = ms;
        m_reshow = ms / 5;
        m_autoPop = int(qMin<qint64>(qint64(ms) * 10, 0x7fffffff));
        break;
    case 1: m_reshow = ms; break;
    case 2: m_autoPop = ms; break;
    case 3: m_initial = ms; break;
    }
}

void cTooltip::MaxTipWidth(int cx)
{
    if (!m_form)
        return;
    // Zero or negative is stored as -1, which TipLines takes as no wrapping.
    m_maxWidth = cx > 0 ? cx : -1;
}

int cTooltip::ToolCount() const { return m_form ? int(m_tools.size()) : 0; }

bool cTooltip::IsTool(const QWidget* ctrl) const { return indexOf(ctrl, false) >= 0; }

QString cTooltip::ToolText(const QWidget* ctrl) const
{
    const int i = indexOf(ctrl, false);
    return i >= 0 ? m_tools[i].text : QString();
}

void cTooltip::ToolText(QWidget* ctrl, const QString& text)
{
    const int i = indexOf(ctrl, false);
    if (!m_form || i < 0)
        return;
    Tool& tool = m_tools[i];
    if (tool.text == text)
        return;
    tool.text = text;
    // Redraws only while this tool's tip is still up; the platform may have hidden it since
    // m_shownFor was set.
    if (m_shownFor == ctrl && QToolTip::isVisible()) {
        QWidget* over = tool.viewport ? tool.viewport.data() : tool.widget.data();
        show(tool, QCursor::pos(), over);
    }
}

void cTooltip::show(const Tool& tool, const QPoint& globalPos, QWidget* over)
{
    // An empty text hides any tip and clears m_shownFor; eventFilter still accepts the event, so
    // no other tip shows either.
    if (tool.text.isEmpty()) {
        QToolTip::hideText();
        m_shownFor = nullptr;
        return;
    }
    // m_autoPop is the stay time; its start value of -1 leaves QToolTip to pick one from the
    // text's length.
    QToolTip::showText(globalPos, TipDisplayText(tool.text, QToolTip::font(), m_maxWidth), over, QRect(),
                       m_autoPop);
    m_shownFor = tool.id;
}

bool cTooltip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    const int i = indexOf(watched, true);
    if (i < 0 || !m_form)
        return false;
    auto* help = static_cast<QHelpEvent*>(event);
    show(m_tools[i], help->globalPos(), qobject_cast<QWidget*>(watched));
    // Handled here, so that neither the control's parents nor a list's own item tips show one.
    event->accept();
    return true;
}

QStringList TipLines(const QString& text, const QFont& font, int maxWidth)
{
    QString plain = text;
    // CR LF is replaced first, so "a\r\nb" gives two lines, not three with an empty one.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList given = plain.split(QLatin1Char('\n'));
    if (maxWidth <= 0)
        return given;
    QStringList lines;
    for (const QString& line : given) {
        if (line.isEmpty()) {
            lines << line;
            continue;
        }
        QTextLayout layout(line, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            // The width is set before textStart and textLength are read, as it decides where the
            // line ends; the wrap mode breaks a word wider than maxWidth in the middle.
            l.setLineWidth(maxWidth);
            QString piece = line.mid(l.textStart(), l.textLength());
            // The blanks at a wrap point end the line above and are not shown.
            if (l.textStart() + l.textLength() < line.size()) {
                // Only wrapped lines lose their trailing blanks, and a piece made of nothing but
                // blanks keeps one.
                while (piece.endsWith(QLatin1Char(' ')) && piece.size() > 1)
                    piece.chop(1);
            }
            lines << piece;
        }
        layout.endLayout();
    }
    return lines;
}

QString TipDisplayText(const QString& text, const QFont& font, int maxWidth)
{
    // Markup only to keep the lines and blanks exactly: "white-space:pre" neither collapses
    // blanks nor wraps further; every character of the text itself is escaped.
    QStringList lines = TipLines(text, font, maxWidth);
    for (QString& line : lines)
        line = line.toHtmlEscaped();
    return QStringLiteral("<p style='white-space:pre'>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}
