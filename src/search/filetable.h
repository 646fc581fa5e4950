#pragma once
// The file table: one compact record per candidate file of a search run. Filled by the run,
// sorted in place by the phases, grouped by the content comparison and read by the listing.
// Heads (the first bytes of a file) are not kept here: the head-run comparison reads them into
// a side buffer (HeadBuffer) for the range that needs them and frees it afterwards.

#include <QString>
#include <cstdint>
#include <vector>

// Values of FileRec::DupNo. 0 or more is the file-table index of the group's leader.
enum DupNoCode : std::int32_t {
    dnNone = -1,      // in no group
    dnDropped = -2,   // set aside during one comparison chunk; never survives the chunk
    dnReadError = -3, // could not be opened or read
};

struct FileRec {
    QString Path;             // full path; the key under which the file collection held it
    std::int64_t Size = -1;   // bytes; -1 when the file had vanished when it was measured
    std::int32_t DupNo = dnNone;
    bool SrchTarget = false;  // found under a path-list row that is a search target
};

using FileTable = std::vector<FileRec>;

// The program-wide file table of the running search (empty outside a search).
FileTable& FileArr();

// The first kHeadLen bytes of each file of one range of the table, kept beside the table while
// the head-run comparison needs them. A file shorter than kHeadLen bytes has its head filled
// up with zero bytes, so heads of equal-size files compare by their content alone; a head that
// could not be read holds blanks. Sorting the range with a HeadBuffer moves the heads with
// their records.
class HeadBuffer {
public:
    static constexpr int kHeadLen = 400;

    HeadBuffer() = default;
    // Covers the table indexes first .. first + count - 1, every head blank. A width above
    // kHeadLen keeps that many first bytes per file (the head is the first kHeadLen of them).
    HeadBuffer(std::int64_t first, std::int64_t count, std::int64_t width = kHeadLen);

    std::int64_t first() const { return m_first; }
    std::int64_t width() const { return m_width; }
    std::int64_t count() const { return std::int64_t(m_bytes.size()) / m_width; }
    // True when the table index lies in the covered range.
    bool covers(std::int64_t tableIndex) const
    { return tableIndex >= m_first && tableIndex < m_first + count(); }
    // The head of a covered table index (kHeadLen bytes).
    const char* head(std::int64_t tableIndex) const
    { return m_bytes.data() + (tableIndex - m_first) * m_width; }
    char* head(std::int64_t tableIndex) { return m_bytes.data() + (tableIndex - m_first) * m_width; }
    // Sets a covered head (its whole width) to blanks.
    void blank(std::int64_t tableIndex);
    // Frees the memory.
    void clear() { m_bytes.clear(); m_bytes.shrink_to_fit(); m_first = 0; }

private:
    std::int64_t m_first = 0;
    std::int64_t m_width = kHeadLen;
    std::vector<char> m_bytes;
};
