#pragma once
// One result list: the rows of one kind of finding (zero-size files, duplicates, same names,
// truncated files, non-duplicates, read errors), shown in six columns:
//   0 "Name"  1 "In Folder"  2 "Duplicate #"  3 "Size (Bytes)"  4 "Date Modified"  5 "File version"
//
// A row keeps raw values (name, folder, group number, 64-bit size, modification time, version
// text and sort key, colour index, mark) in a compact record; names live in one shared text
// buffer and folders in a folder table shared by all rows of one folder, so a million rows stay
// small. The texts the list shows (cellText) are made from the raw values on request:
//   - group number and size right-aligned in 10 characters, " " for a file in no group (-1);
//   - the date "yyyy/MM/dd hh:mm:ss" in local time, "" when it could not be read;
//   - the folder with its trailing "/"; the full path is always folder + name;
//   - the version cell only on rows that carry one (subItemCount() 5), "" for a file without
//     version information; its hidden sort key is versionKey().
// The mark of a row is the check state of column 0. The list's tag is "Ver" once its version
// column was filled.
//
// Sorting: sortBy() orders the rows stably by one column (names and folders without regard to
// case, group number, size and date by value, versions by their sort key; a row without a
// version cell sorts as an empty key), as one layout change that keeps the selection, switches
// sorting on and moves the header sort mark ("^ " ascending, "v " descending) to that column; a
// list found already in that order is left as it stands, without a layout change.
// While sorting is on, appended rows take their sorted place: a row that already sorts last
// stays where it is appended, others are merged into place in batches (at the latest when
// settle() is called or a short timer runs), never by one insertion per row into the middle.
// Appended rows reach the views (rowCount()) in batches too, by the same timer or at the next
// change that the model signals; count() and the row accessors see every row at once.

#include "results/resultmodelrows.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class ResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        colName = 0,
        colFolder = 1,
        colGroup = 2,
        colSize = 3,
        colDate = 4,
        colVersion = 5,
        kColumnCount = 6,
    };

    // A row as the session loader hands it over.
    struct RowData {
        // A constructor of its own, so that a million rows made at once (a vector resized) are
        // made member by member: an implicit one would have each first filled with zeros whole.
        RowData() noexcept {}

        QString name;
        QString folder;                // with its trailing "/"
        std::int64_t group = -1;       // -1 no group, -3 read error, else the group number
        std::int64_t size = 0;
        std::int64_t modified = 0;     // seconds since the epoch, or kNoDate
        QString version;
        QString versionKey;
        std::uint64_t dev = 0;         // the file's (device, inode) when known; ino 0 when unknown
        std::uint64_t ino = 0;
        bool hasVersion = false;       // the row carries a version cell
        bool marked = false;
    };

    explicit ResultModel(QObject* parent = nullptr);
    ~ResultModel() override;

    // --- Qt item model ---------------------------------------------------------------------
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Same as sortBy(column, order == Qt::DescendingOrder ? 1 : 0).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // --- Appending and removing rows -------------------------------------------------------
    // Appends one row for a file: name and folder from the path, group number, size and the
    // modification time (seconds since the epoch, kNoDate when unknown). Unmarked, default colour.
    // With a version text the row carries a version cell with that text and its VerSortKey.
    // The file's (device, inode), when known, go with the row (see fileId()).
    // folderDev and folderIno: the folder's own (device, inode) as the search opened it (ino 0:
    // unknown; see folderId()).
    void appendFile(const QString& path, std::int64_t size, std::int64_t dupNo,
                    std::int64_t modified, const QString* version = nullptr,
                    std::uint64_t dev = 0, std::uint64_t ino = 0, std::uint64_t folderDev = 0,
                    std::uint64_t folderIno = 0);
    // Makes room for count more rows at once (rows appended one by one otherwise grow the
    // list's memory step by step, holding the old and the new block for a moment each time).
    void reserveRows(std::int64_t count);
    // Appends one row as given. Returns false, appending nothing, when the group number does not
    // fit 32 bits.
    bool appendRow(const RowData& row);
    // Appends every row of block at once, in its order, with its values and marks as they stand
    // (each gets its id and the default colour here); the block is used up. An empty list takes
    // the block's memory over as it is, so a million rows are not copied again. The rows reach
    // the views and their sorted places as appended rows do. Throws std::length_error, appending
    // nothing, when the list would hold more than INT32_MAX rows.
    void appendBlock(ResultRowBlock&& block);
    // The same for a block whose folder k is this list's folder folderOf[k] already (from
    // addFolder): its folder table is not looked at. The names are copied (a small block
    // would otherwise leave a mostly empty chunk of names behind).
    void appendBlock(ResultRowBlock&& block, const std::vector<std::uint32_t>& folderOf);
    // The index of a folder text (with its trailing "/") in this list's folder table, added when
    // new, with the folder's (device, inode) when known (ino 0: unknown). Stays valid until
    // clear(); folderIs tells whether an index still names that text. A new folder keeps the
    // text it is given (shared, not copied), so that folderIs of the same text is one compare.
    std::uint32_t addFolder(const QString& folder, std::uint64_t dev = 0, std::uint64_t ino = 0)
    {
        return internFolder(folder, dev, ino, &folder);
    }
    bool folderIs(std::uint32_t index, const QString& folder) const
    {
        if (index >= m_folders.size())
            return false;
        const QString& own = m_folders[index];
        return (own.constData() == folder.constData() && own.size() == folder.size())
               || own == folder;
    }
    // Removes every row and switches sorting off. The tag is cleared too: an emptied list holds
    // no versions.
    void clear();
    // Removes the rows for which remove(row) is true (asked once per row, in row order); the
    // other rows keep their order, marks and selection. Rows in several places are first moved
    // to the end in one layout change and then removed at once, so the cost stays linear in the
    // rows whatever their spread. Returns the number removed.
    int removeRowsIf(const std::function<bool(int row)>& remove);

    // --- Reading a row (row 0 .. count()-1) ------------------------------------------------
    int count() const { return static_cast<int>(m_rows.size()); }
    QString name(int row) const;
    QStringView nameView(int row) const;   // valid until the next change of the model
    QString folder(int row) const;         // with trailing "/"
    QString fullPath(int row) const;       // folder + name
    std::int64_t groupNo(int row) const;
    std::int64_t size(int row) const;
    std::int64_t modified(int row) const;  // seconds since the epoch, or kNoDate
    bool hasVersion(int row) const;
    QString versionText(int row) const;    // "" when the row carries no version cell
    QString versionKey(int row) const;     // "" when the row carries no version cell
    // The text of a column as the list shows it (column 5: "" when the row carries no version);
    // names and folders as they stand, which the list shows through VisibleNameText.
    QString cellText(int row, int column) const;
    // The number of sub-items the row carries after its name: 4 (folder, group, size, date), or
    // 5 when it carries a version cell.
    int subItemCount(int row) const;
    bool isMarked(int row) const;
    // The folder table: every distinct folder the rows have held, each once, with its trailing
    // "/" (it may also hold folders of rows removed since). folderIndex(row) points into it.
    int folderCount() const { return static_cast<int>(m_folders.size()); }
    const QString& folderAt(int index) const { return m_folders.at(static_cast<std::size_t>(index)); }
    int folderIndex(int row) const;
    // Colour index 0..5 given by the group colouring, or -1 for the default colour.
    int colorIndex(int row) const;
    // The file's (device, inode) as the search found them. False (nothing written) when unknown,
    // as for rows loaded from a session.
    bool fileId(int row, std::uint64_t& dev, std::uint64_t& ino) const;
    // The (device, inode) of the row's folder as the search opened it. False when unknown (rows
    // loaded from a session), or when two identities were given for one folder text.
    bool folderId(int row, std::uint64_t& dev, std::uint64_t& ino) const;
    // Gives the row a new name (after a rename): one change; id, mark, colour and the other
    // columns stay, and the row keeps its place.
    void setName(int row, const QString& name);

    // A number that stays with the row while the list is sorted, for long loops that let events
    // run; rowOfId() gives the row's current position, or -1 when the row is gone.
    std::uint32_t rowId(int row) const;
    int rowOfId(std::uint32_t id) const;
    // Changes each time the list is emptied by clear().
    std::uint32_t generation() const { return m_generation; }
    // Whether the rows were loaded from a session file (whose claims of equal content are
    // confirmed before a file is removed) rather than listed by a search. clear() resets it.
    bool fromSession() const { return m_fromSession; }
    void setFromSession(bool fromSession) { m_fromSession = fromSession; }

    // --- Marks (check state of column 0) ---------------------------------------------------
    // Each call below is one model change (one dataChanged), whatever the number of rows.
    void setMarked(int row, bool marked);
    void setAllMarks(bool marked);
    void invertMarks();
    // marks.size() must equal count(); otherwise nothing changes and false is returned.
    bool setMarks(const std::vector<bool>& marks);
    // Gives each row the mark newMark(row, currentMark) returns.
    void updateMarks(const std::function<bool(int row, bool marked)>& newMark);
    int markedCount() const;

    // --- Versions and the list tag ---------------------------------------------------------
    // Gives the row a version cell with the text and its sort key.
    void setVersion(int row, const QString& text, const QString& key);
    QString tag() const { return m_tag; }   // "Ver" once versions were filled, else ""
    void setTag(const QString& tag) { m_tag = tag; }
    // Whether the names of this list were compared with their extensions when it was made (the
    // same-name list keeps its groups by it); empty when the list does not say (see
    // NamesWithExtension). clear() empties it.
    std::optional<bool> namesWithExtension() const { return m_namesWithExt; }
    void setNamesWithExtension(std::optional<bool> withExt) { m_namesWithExt = withExt; }

    // --- Colours ---------------------------------------------------------------------------
    // The rows carry a colour index, not a colour: the colours themselves (the foreground of a
    // row) belong to the list a window shows (ColoredResultModel, resultmodelcolors.h), so that
    // the lists of a search without a window need no graphics library.
    static constexpr int kGroupColorCount = 6;
    // Gives row r the colour index indexes[r] (-1 default). Sizes must match; one change.
    bool setColorIndexes(const std::vector<std::int8_t>& indexes);

    // --- Sorting ---------------------------------------------------------------------------
    // Sorts by column (0..5) in order (0 ascending, 1 descending), switches sorting on and puts
    // the sort mark on that column alone. Out-of-range arguments do nothing.
    void sortBy(int column, int order);
    int sortColumn() const { return m_sortColumn; }   // 0-based
    int sortOrder() const { return m_sortOrder; }     // 0 ascending, 1 descending
    bool isSortingOn() const { return m_sortingOn; }
    // The rows in the order sortBy(column, order) would give them (stably), without moving any:
    // element i is the present row that would stand at position i. Empty for bad arguments.
    std::vector<std::uint32_t> sortedRows(int column, int order) const;
    // sortBy(column, order) with the order sortedRows(column, order) gave for the present rows,
    // so a caller that needed that order already does not pay for a second sort. Returns false,
    // changing nothing, when perm is not a permutation of the rows.
    bool sortByOrder(int column, int order, std::vector<std::uint32_t> perm);
    // Switching sorting off keeps the present order; rows are then appended at the end.
    // Switching it on sorts by the present sort column and order.
    void setSortingOn(bool on);
    // Merges the rows appended while sorting is on into their places now.
    void settle();
    // A view tells how long it took to lay out all rows after the last change: appended rows
    // and merges then reach the views at most once per four such times, so that laying out a
    // long list again never takes much of the window's time while rows keep coming.
    void noteViewLayout(qint64 ms);

    // --- Column captions -------------------------------------------------------------------
    // Sets the caption of a column. A caption given with a leading sort mark ("^ " or "v ") puts
    // the mark on that column; the base caption is kept apart from the mark either way.
    void setColumnCaption(int column, const QString& caption);
    QString baseCaption(int column) const;
    QString caption(int column) const;     // with its sort mark, as the header shows it
    int markColumn() const { return m_markColumn; }   // -1 when no column carries the mark
    bool markAscending() const { return m_markAscending; }

signals:
    // The user changed the check box of a row (through the view); the mark commands and the
    // other bulk changes do not emit it.
    void rowChecked(int row, bool marked);

protected:
    // Tells the views that role changed on every row (one change; nothing for an empty list).
    void allRowsChanged(int role);

private:
    using Row = ResultRowRec;
    using VerCell = ResultVerCell;

    // Appended rows are merged into a sorted list this long after they came, at the soonest.
    static constexpr int kSettleDelayMs = 200;

    // A new folder keeps *text when given (the same text as folder), else a copy of folder.
    std::uint32_t internFolder(QStringView folder, std::uint64_t dev = 0, std::uint64_t ino = 0,
                               const QString* text = nullptr);
    std::uint32_t storeName(QStringView name);
    // Whether a block has rows to append (an empty one is freed); throws std::length_error
    // when the list would hold more than INT32_MAX rows.
    bool blockHasRows(ResultRowBlock& block) const;
    void pushRow(const Row& row);
    // After rows first..count()-1 were appended: their sorted place, and when the views hear of
    // them.
    void rowsAppended(std::size_t first);
    // Tells the views of the rows appended since the last call, as one insertion.
    void announce();
    void sortWith(int column, int order, std::vector<std::uint32_t>* given);
    int compareRows(const Row& a, const Row& b, int column) const;
    bool rowBefore(const Row& a, const Row& b) const;
    // Whether each row from..to-1 is in order (column, order) with the row before it.
    bool inOrder(int column, int order, std::size_t from, std::size_t to) const;
    // Merges the rows after the sorted head into their places (the head must be in order).
    void mergeTail();
    // The rank of each folder text in the folder table's case-blind order (case decides a tie).
    std::vector<std::int64_t> folderRanks() const;
    // The rank of each version cell's sort key, by index + 1 as Row::ver holds it; rank 0 is the
    // empty key, also of rows without a cell.
    std::vector<std::int64_t> versionRanks() const;
    // The rows first..last-1 in the order of column, stably (equal rows keep their order).
    std::vector<std::uint32_t> sortedOrder(int column, int order, std::size_t first,
                                           std::size_t last) const;
    // Puts row perm[i] at position i for every i (perm is used up).
    void permuteRows(std::vector<std::uint32_t>& perm);
    // Runs reorder (which permutes m_rows) as one layout change; persistent indexes (the
    // selection, the current row) follow their rows.
    void reorderRows(const std::function<void()>& reorder);
    void emitColumnChanged(int column, int role);
    QStringView nameOf(const Row& r) const;

    std::vector<Row> m_rows;
    ResultNameBuffer m_names;
    bool m_fromSession = false;
    std::vector<QString> m_folders;
    // Per folder: its (device, inode) when known; ino 0 unknown, dev UINT64_MAX and ino 0 after
    // two identities were given for one folder text.
    struct FolderIdent {
        std::uint64_t dev = 0;
        std::uint64_t ino = 0;
    };
    std::vector<FolderIdent> m_folderIds;
    // Keys are views of the texts in m_folders, which never change while they are listed.
    QHash<QStringView, std::uint32_t> m_folderIndex;
    std::uint32_t m_lastFolder = UINT32_MAX;
    std::vector<VerCell> m_versions;
    std::uint32_t m_nextId = 0;
    std::uint32_t m_firstId = 0;     // the first id given since the last clear()
    std::uint32_t m_generation = 0;
    mutable std::vector<std::int32_t> m_idToRow;
    mutable bool m_idMapValid = false;

    QString m_tag;
    std::optional<bool> m_namesWithExt;
    std::array<QString, kColumnCount> m_captions;
    int m_markColumn = colGroup;
    bool m_markAscending = true;

    int m_sortColumn = 0;
    int m_sortOrder = 0;
    bool m_sortingOn = false;
    std::size_t m_sortedCount = 0;   // rows in sorted order at the start of m_rows
    std::size_t m_announced = 0;     // rows the views know of (rowCount()); the rest follow
    QTimer m_settleTimer;            // merges appended rows soon after they came
    qint64 m_mergeMs = 0;            // the last merge's time
    qint64 m_viewLayoutMs = 0;       // the last time a view took to lay out all rows
    QElapsedTimer m_sinceShown;      // since the views were last told of new or moved rows
    // The time between two batches of rows told to the views.
    int settleInterval() const;
};
