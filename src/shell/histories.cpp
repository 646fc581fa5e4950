/*
 * Maintains the history part of a combo list, the entries above the first exact separator item.
 * New text is pushed on top, a duplicate is dropped first, and the oldest entry is dropped once
 * the whole list is full. Entries from the separator down are only read, never removed.
 */
#include "shell/histories.h"

#include <QComboBox>

int HistoryCount(const QComboBox& box)
{
    // The first exact match counts as the separator; a box without one is treated as all history.
    const int sep = box.findText(HistorySeparator, Qt::MatchExactly);
    return sep >= 0 ? sep : box.count();
}

void ClearHistory(QComboBox& box)
{
    // Each removal at 0 shifts the rest up, so HistoryCount removals leave the separator at index
    // 0.
    for (int n = HistoryCount(box); n > 0; --n)
        box.removeItem(0);
}

void InsertTopItem(QComboBox& box, const QString& text)
{
    box.insertItem(0, text);
}

void AddHistory(QComboBox& box)
{
    const QString t = box.currentText();
    // The separator test here ignores case, while HistoryCount matches it exactly.
    if (t.compare(HistorySeparator, Qt::CaseInsensitive) == 0)
        return;

    const int history = HistoryCount(box);
    int equal = -1;
    for (int i = 0; i < history; ++i) {
        if (box.itemText(i).compare(t, Qt::CaseInsensitive) == 0) {
            equal = i;
            break;
        }
    }
    if (equal >= 0)
        box.removeItem(equal);
    else if (box.count() >= HistoryFullCount && history > 0)
        box.removeItem(history - 1); // the oldest entry, directly above the separator

    InsertTopItem(box, t);
    box.setCurrentIndex(0);
    box.setEditText(t);
}

void ComboPickPredef(QComboBox& box, int pickedIndex, const QStringList& descriptions,
                     const QStringList& values)
{
    if (pickedIndex < 0 || pickedIndex >= box.count())
        return;
    // first is the index of the first preset. With 8 entries and 3 descriptions it is 5, so
    // picking 6 puts values[1] into the text, but only if item 6 still reads descriptions[1].
    const int first = box.count() - int(descriptions.size());
    if (!descriptions.isEmpty() && pickedIndex >= first && pickedIndex - first < values.size()
        && box.itemText(pickedIndex) == descriptions.at(pickedIndex - first)) {
        box.setEditText(values.at(pickedIndex - first));
        return;
    }
    if (box.itemText(pickedIndex) == HistorySeparator)
        box.setEditText(QString());
}
