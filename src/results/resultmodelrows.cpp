/*
 * Edits a block whose rows point into its own name, folder and version tables. Rows can be
 * compacted without touching the tables. Another block's tables can be moved onto the end of this
 * block's, and the returned Shift then tells ShiftRow how to re-point each of that block's rows.
 */
#include "results/resultmodelrows.h"

#include <QHash>

void ResultRowBlock::keepRows(const std::vector<std::uint8_t>& keep)
{
    std::size_t kept = 0;
    // A row past the end of keep counts as not kept and is dropped by the resize.
    for (std::size_t i = 0; i < rows.size() && i < keep.size(); ++i)
        if (keep[i])
            rows[kept++] = rows[i];
    rows.resize(kept);
}

ResultRowBlock::Shift ResultRowBlock::takeTables(ResultRowBlock& other)
{
    Shift s;
    s.nameBase = names.appendChunks(std::move(other.names));
    // Other's version cells land after this block's, so ShiftRow adds verBase to a ver that is not
    // 0. For example, with 5 cells here, other's ver 2 becomes 7.
    s.verBase = std::uint32_t(versions.size());
    versions.reserve(versions.size() + other.versions.size());
    for (ResultVerCell& v : other.versions)
        versions.push_back(std::move(v));
    // Swapping with an empty vector releases other's capacity as well as its cells.
    std::vector<ResultVerCell>().swap(other.versions);
    QHash<QStringView, std::uint32_t> known;
    known.reserve(qsizetype(folders.size() + other.folders.size()));
    // Views of the texts in folders: reserved first, so that adding folders moves none.
    folders.reserve(folders.size() + other.folders.size());
    for (std::size_t f = 0; f < folders.size(); ++f)
        known.insert(QStringView(folders[f]), std::uint32_t(f));
    s.folderOf.resize(other.folders.size());
    // A folder text already present maps to its existing index. For example, with "a/" and "b/"
    // here and "b/" and "c/" in other, folderOf becomes {1, 2}. A text repeated within other also
    // maps to its first copy.
    for (std::size_t f = 0; f < other.folders.size(); ++f) {
        const auto it = known.constFind(QStringView(other.folders[f]));
        if (it != known.constEnd()) {
            s.folderOf[f] = it.value();
            continue;
        }
        s.folderOf[f] = std::uint32_t(folders.size());
        // The new entry in known views folders.back(), and that view stays valid because the
        // reserve above keeps later push_backs from reallocating.
        folders.push_back(std::move(other.folders[f]));
        known.insert(QStringView(folders.back()), s.folderOf[f]);
    }
    std::vector<QString>().swap(other.folders);
    return s;
}

void ResultRowBlock::clear()
{
    std::vector<ResultRowRec>().swap(rows);
    names.clear();
    std::vector<QString>().swap(folders);
    std::vector<ResultVerCell>().swap(versions);
}
