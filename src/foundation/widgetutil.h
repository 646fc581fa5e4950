#pragma once
// Helpers on controls: find an entry in a list control, draw the user's eye to a control, keep
// the typed text of an editable combo.

#include <QString>
#include <functional>

class QComboBox;
class QWidget;

// The index of the first entry of a list control whose text equals text without regard to
// case, or -1. A list view (QTreeView, QTableView and other item views that are not list boxes)
// counts its rows from 1 and compares the first column of its top-level rows; a list box
// (QListWidget, QListView) and a combo box count from 0. Any other widget gives -1.
int FindInList(const QWidget* ctrl, const QString& text);

// Draws the user's eye to a control twice in a row (about 2 seconds, pending events run): a
// push button loses its caption for a moment, any other control takes the highlight colour as
// its background. The original caption or colours are remembered once and always restored; a
// second call on a control that is still flashing returns at once; a control deleted meanwhile
// ends the flash. wait is called for each half-second pause (tests may pass their own).
void FlashCtrl(QWidget* ctrl);
void FlashCtrl(QWidget* ctrl, const std::function<void(double)>& wait);

// Makes an editable combo keep what the user types: entries that begin with the typed text are
// offered in a pop-up list below the box, never written into it. (Left to itself, an editable
// combo completes the text in place, so that typing a folder whose longer sibling is in the
// history ends with the longer folder in the box.) Call after the box was made editable.
void KeepTypedText(QComboBox& box);
