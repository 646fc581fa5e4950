/*
 * Switches the fonts of a form's named widgets to a locale family list, but only in a build whose
 * string table says "Jp". InitLocaleFont reads the character-set and face entries, turns the
 * number into a writing system with WritingSystemForCharset and builds the family list with
 * LocaleFamilies. It then sorts every named descendant, through KindOf and Skips, into widgets it
 * pins and widgets it changes. All pinning happens before any widget gets the new families.
 */
#include "foundation/localefont.h"

#include "foundation/stringtable.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

namespace localefont {

ControlKind KindOf(const QWidget* w)
{
    if (!w)
        return ControlKind::Other;
    // The property is tested before the class checks because a picture label derives from QFrame;
    // without this order it could be treated as a frame.
    if (w->property(kKindProperty).toString() == QLatin1String("Image"))
        return ControlKind::Image;
    if (qobject_cast<const QMenu*>(w) || qobject_cast<const QMenuBar*>(w))
        return ControlKind::Menu;
    if (qobject_cast<const QProgressBar*>(w))
        return ControlKind::ProgressBar;
    if (qobject_cast<const QTreeView*>(w) || qobject_cast<const QTableView*>(w))
        return ControlKind::ListView;
    // Only horizontal and vertical line shapes count; any other frame shape, and a label whose
    // shape is not a line, falls through to Other.
    if (const auto* f = qobject_cast<const QFrame*>(w)) {
        if (f->frameShape() == QFrame::HLine || f->frameShape() == QFrame::VLine)
            return ControlKind::Line;
    }
    return ControlKind::Other;
}

// Each kind tests its own bit. For example, kDialogSkips with ListView is true, and any mask with
// Other is false.
bool Skips(unsigned skips, ControlKind kind)
{
    switch (kind) {
    case ControlKind::Menu: return skips & skipMenus;
    case ControlKind::ProgressBar: return skips & skipProgressBars;
    case ControlKind::Image: return skips & skipImages;
    case ControlKind::ListView: return skips & skipListViews;
    case ControlKind::Line: return skips & skipLines;
    case ControlKind::Other: return false;
    }
    // Reached only for a value outside the enumeration.
    return false;
}

QFontDatabase::WritingSystem WritingSystemForCharset(int charset)
{
    switch (charset) {
    case 128: return QFontDatabase::Japanese;
    case 129: return QFontDatabase::Korean;
    case 134: return QFontDatabase::SimplifiedChinese;
    case 136: return QFontDatabase::TraditionalChinese;
    default: return QFontDatabase::Any;
    }
}

// The face is compared case-insensitively but duplicates exactly: face "A" with ["a", "B", "B"]
// gives ["A", "B"]. An empty face is left out, and every listed family is kept.
QStringList LocaleFamilies(const QString& face, const QStringList& systemFamilies)
{
    QStringList out;
    if (!face.isEmpty())
        out << face;
    for (const QString& f : systemFamilies) {
        if (f.compare(face, Qt::CaseInsensitive) != 0 && !out.contains(f))
            out << f;
    }
    return out;
}

bool IsJapaneseBuild() { return LoadResString(10) == QLatin1String("Jp"); }

void InitLocaleFont(QWidget* form, unsigned skips)
{
    // The string-table entries are read only after this test, so a missing 7000 or 7001 entry
    // throws only in the Jp build.
    if (!form || !IsJapaneseBuild())
        return;
    // Text that is not a number gives 0, which maps to Any. The list is then the face alone,
    // because Any asks the font database for nothing.
    const int charset = LoadResString(7000).trimmed().toInt();
    const QString face = LoadResString(7001);
    const QFontDatabase::WritingSystem ws = WritingSystemForCharset(charset);
    const QStringList families =
        LocaleFamilies(face, ws == QFontDatabase::Any ? QStringList() : QFontDatabase::families(ws));

    QList<QWidget*> change;
    // findChildren searches all descendants, not only direct children.
    const QList<QWidget*> all = form->findChildren<QWidget*>();
    for (QWidget* w : all) {
        const QString name = w->objectName();
        // Unnamed widgets and internal parts get no font of their own; they inherit whatever their
        // parent ends up with.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        if (Skips(skips, KindOf(w))) {
            // Pin the design face, so that a parent's new font does not reach this control.
            QFont keep = w->font();
            keep.setFamilies(QStringList{keep.family()});
            w->setFont(keep);
        } else {
            change << w;
        }
    }
    // The form goes first in the list. Its new families still do not reach the children pinned
    // above.
    if (skips & switchForm)
        change.prepend(form);
    for (QWidget* w : change) {
        // Only the family list is replaced; each widget keeps its own size, weight and style.
        QFont f = w->font();
        f.setFamilies(families);
        w->setFont(f);
    }
}

} // namespace localefont
