#pragma once
// The result list as a window shows it: a ResultModel whose rows take the foreground colour of
// their colour index (ResultModel::colorIndex, given by the group colouring). The colours are a
// matter of the display alone, so they live here, beside the views, and the lists of a search
// without a window (batch mode's front end, the benchmarks) need no graphics library.

#include "results/resultmodel.h"

#include <QColor>
#include <array>

class ColoredResultModel : public ResultModel {
    Q_OBJECT
public:
    using GroupColors = std::array<QColor, kGroupColorCount>;

    explicit ColoredResultModel(QObject* parent = nullptr);

    // Qt::ForegroundRole: a brush of the row's group colour, none for the default colour (-1);
    // every other role as ResultModel gives it.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The colour of each colour index; one change of every row's foreground.
    void setGroupColors(const GroupColors& colors);
    const GroupColors& groupColors() const { return m_colors; }

    // The colours a list starts with: green, red, light blue, blue, pink and black.
    static const GroupColors& defaultGroupColors();

private:
    GroupColors m_colors;
};
