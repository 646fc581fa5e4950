/*
 * Works on controls through Qt's own widget types. FindInList walks a combo's items or an item
 * view's model, FlashCtrl toggles a button's caption or a control's palette between pauses, and
 * KeepTypedText switches an editable combo's completer to a pop-up.
 */
#include "foundation/widgetutil.h"

#include "foundation/pathutil.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QListView>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSet>

int FindInList(const QWidget* ctrl, const QString& text)
{
    auto equal = [&text](const QVariant& v) {
        // Each value is compared as a string without regard to case, so "Foo" finds "FOO".
        return v.toString().compare(text, Qt::CaseInsensitive) == 0;
    };
    if (const auto* combo = qobject_cast<const QComboBox*>(ctrl)) {
        for (int i = 0; i < combo->count(); ++i)
            if (equal(combo->itemText(i)))
                return i;
        return -1;
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(ctrl);
    if (!view || !view->model())
        return -1;
    const QAbstractItemModel* model = view->model();
    // Only rows under the view's root index are searched, so a view showing a subtree searches
    // that level alone.
    const QModelIndex root = view->rootIndex();
    const auto* listBox = qobject_cast<const QListView*>(ctrl);
    const int column = listBox ? listBox->modelColumn() : 0;
    const int first = listBox ? 0 : 1; // list views count their rows from 1
    const int rows = model->rowCount(root);
    for (int r = 0; r < rows; ++r)
        if (equal(model->index(r, column, root).data(Qt::DisplayRole)))
            return r + first;
    return -1;
}

void FlashCtrl(QWidget* ctrl) { FlashCtrl(ctrl, &Wait); }

void FlashCtrl(QWidget* ctrl, const std::function<void(double)>& wait)
{
    // Controls whose flash is running: a second flash of one of them returns at once, so that the
    // first one alone remembers and restores the original caption or colours.
    static QSet<const QWidget*> flashing;
    if (!ctrl || flashing.contains(ctrl))
        return;
    flashing.insert(ctrl);
    struct Done {
        const QWidget* w;
        // Runs on every way out, also when wait throws, so a control is never left marked as
        // flashing.
        ~Done() { flashing.remove(w); }
    } done{ctrl};

    // wait may run events that delete the control; alive then reads null and the loop stops before
    // ctrl is touched again.
    const QPointer<QWidget> alive(ctrl);
    std::function<void()> flashOn, restore;
    if (auto* button = qobject_cast<QPushButton*>(ctrl)) {
        const QString caption = button->text();
        flashOn = [button] { button->setText(QString()); };
        restore = [button, caption] { button->setText(caption); };
    } else {
        const bool ownPalette = ctrl->testAttribute(Qt::WA_SetPalette);
        const QPalette original = ctrl->palette();
        const bool autoFill = ctrl->autoFillBackground();
        QPalette flash = original;
        const QColor colour = original.color(QPalette::Highlight);
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
            flash.setColor(role, colour);
        flashOn = [ctrl, flash] {
            ctrl->setAutoFillBackground(true);
            ctrl->setPalette(flash);
        };
        restore = [ctrl, ownPalette, original, autoFill] {
            // A palette set on the control itself is put back; otherwise an empty QPalette makes
            // the control inherit from its parent again.
            ctrl->setPalette(ownPalette ? original : QPalette());
            ctrl->setAutoFillBackground(autoFill);
        };
    }
    // Two rounds of on, half a second, off, half a second take about two seconds; a control that
    // is gone after the first pause is not restored.
    for (int i = 0; i < 2 && alive; ++i) {
        flashOn();
        wait(0.5);
        if (!alive)
            break;
        restore();
        wait(0.5);
    }
}

void KeepTypedText(QComboBox& box)
{
    if (QCompleter* c = box.completer())
        c->setCompletionMode(QCompleter::PopupCompletion);
}
