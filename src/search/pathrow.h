#pragma once
// One row of the path list: an include row (a folder and file patterns to search) or an
// exclusion row (a folder and file patterns to leave out). Rows keep the texts the list shows,
// because the session file and batch mode read and write exactly those texts.

#include <QString>
#include <vector>

struct PathRow {
    // Icon of the row: 1 include, 2 exclusion.
    enum Icon : int { Include = 1, Exclude = 2 };
    int icon = Include;
    QString Text;       // the folder, ending with "/", immediately followed by ";"-separated patterns
    QString SubFolder;  // "Yes" or "No" (an exclusion row: "Yes")
    QString MinSize;    // KB as typed; "" = no minimum (exclusion row: "")
    QString MaxSize;    // KB as typed; "" = no maximum (exclusion row: "")
    QString Date;       // "" or the date (exclusion row: "")
    QString SrchTarget; // "Yes" or "No" (exclusion row: "")

    bool isExclusion() const { return icon == Exclude; }
};

using PathRows = std::vector<PathRow>;
