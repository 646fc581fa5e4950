#pragma once
// The texts of a combo box's entries, in order (history, separator and presets alike).

#include <QComboBox>
#include <QStringList>

inline QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}
