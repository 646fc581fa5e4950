#include "search/filetable.h"

#include <cstring>

FileTable& FileArr()
{
    static FileTable table;
    return table;
}

HeadBuffer::HeadBuffer(std::int64_t first, std::int64_t count)
    : m_first(first), m_bytes(std::size_t(count > 0 ? count : 0) * kHeadLen, ' ')
{
}

void HeadBuffer::blank(std::int64_t tableIndex)
{
    std::memset(head(tableIndex), ' ', kHeadLen);
}
