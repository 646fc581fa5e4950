#pragma once
// Result rows in the compact form a result list keeps them, made apart from any list: a session
// is read into blocks of rows on several threads, and a list takes a whole block over
// (ResultModel::appendBlock) without a second copy of each row.
//
// A row is a record of raw values; its name lives in the block's name buffer (nameOff, nameLen),
// its folder in the block's folder table (one text per folder, each with its trailing "/"), its
// version cell, when it carries one, in the block's version table (ver: index + 1, 0 for none).

#include "foundation/chunkedbuffer.h"

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

struct ResultRowRec {
    std::int64_t size;
    std::int64_t modified;   // seconds since the epoch, or kNoDate
    std::uint32_t nameOff;   // into the names
    std::uint32_t folder;    // into the folder table
    std::int32_t group;      // -1 no group, -3 read error, else the group number
    std::uint32_t ver;       // 0 no version cell, else index + 1 into the versions
    std::uint32_t id;        // given by the list
    std::uint16_t nameLen;
    std::int8_t color;       // -1 default
    std::uint8_t marked;
    std::uint64_t dev;       // the file's (device, inode) when known; ino 0 when unknown
    std::uint64_t ino;
};

struct ResultVerCell {
    QString text;
    QString key;
};

using ResultNameBuffer = ChunkedBuffer<char16_t, 17>;

struct ResultRowBlock {
    std::vector<ResultRowRec> rows;
    ResultNameBuffer names;
    std::vector<QString> folders;
    std::vector<ResultVerCell> versions;

    std::size_t size() const { return rows.size(); }
    bool empty() const { return rows.empty(); }
    QStringView name(std::size_t row) const
    {
        const ResultRowRec& r = rows[row];
        return QStringView(names.at(r.nameOff), r.nameLen);
    }
    const QString& folder(std::size_t row) const { return folders[rows[row].folder]; }
    QString fullPath(std::size_t row) const
    {
        QString path = folder(row);
        path += name(row);
        return path;
    }
    bool hasVersion(std::size_t row) const { return rows[row].ver != 0; }
    QString versionText(std::size_t row) const
    {
        return rows[row].ver ? versions[rows[row].ver - 1].text : QString();
    }
    QString versionKey(std::size_t row) const
    {
        return rows[row].ver ? versions[rows[row].ver - 1].key : QString();
    }

    // Keeps the rows whose keep[i] is not 0, in their order (keep.size() == size()). The names,
    // folders and versions of the rows left out stay in the tables unused.
    void keepRows(const std::vector<std::uint8_t>& keep);
    // Takes the names, folders and versions of other into this block's tables (folders equal as
    // texts become one) and returns what the rows of other need to point into them
    // (ShiftRow). other's tables are emptied; its rows stay as they are.
    struct Shift {
        std::uint32_t nameBase = 0;
        std::uint32_t verBase = 0;
        std::vector<std::uint32_t> folderOf; // other's folder index -> this block's
    };
    Shift takeTables(ResultRowBlock& other);
    static void ShiftRow(ResultRowRec& r, const Shift& s)
    {
        r.nameOff += s.nameBase;
        r.folder = s.folderOf[r.folder];
        if (r.ver)
            r.ver += s.verBase;
    }
    // Empties the block and frees its memory.
    void clear();
};
