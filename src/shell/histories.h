#pragma once
// The history combos (folders txtPath, file types txtExt, marking patterns cmbPattern) share one
// list layout: the history, newest first; the separator "__________________"; the preset
// descriptions. These routines keep that layout whole: the separator and the presets are never
// removed or duplicated, whatever the user types.
//
// The combos should use QComboBox::NoInsert, so that only AddHistory adds entries.

#include "app/settingsstore.h" // HistorySeparator

#include <QString>
#include <QStringList>

class QComboBox;

// Entries in all (history, separator and presets) from which on adding removes the oldest entry.
constexpr int HistoryFullCount = 10;

// Number of history entries: the entries above the separator (all entries when there is none).
int HistoryCount(const QComboBox& box);

// Removes every history entry; the separator and the presets stay.
void ClearHistory(QComboBox& box);

// The text becomes entry 0; every other entry moves down by one.
void InsertTopItem(QComboBox& box, const QString& text);

// Puts the box's current text on top of its history and leaves it as the box's text. An equal
// history entry (without regard to case) is removed first; otherwise, when the list holds 10 or
// more entries in all, the oldest history entry is removed. Only the history part is searched:
// a text equal to a preset description becomes a history entry and the preset stays; a text
// equal to the separator changes nothing. An empty text is pushed like any other.
void AddHistory(QComboBox& box);

// After the user picked entry pickedIndex from the list: a preset description (the last
// descriptions.size() entries) puts its value (values at the same index) into the box's text;
// the separator empties the text; a history entry is left as it is. Pass empty lists for a box
// without presets.
void ComboPickPredef(QComboBox& box, int pickedIndex, const QStringList& descriptions,
                     const QStringList& values);
