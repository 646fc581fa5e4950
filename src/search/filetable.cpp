#include "search/filetable.h"

#include <cstring>

FileTable& FileArr()
{
    static FileTable table;
    return table;
}

HeadBuffer::HeadBuffer(std::int64_t first, std::int64_t count, std::int64_t width)
    : m_first(first), m_width(width < kHeadLen ? kHeadLen : width),
      m_bytes(std::size_t(count > 0 ? count : 0) * std::size_t(m_width), ' ')
{
}

void HeadBuffer::blank(std::int64_t tableIndex)
{
    std::memset(head(tableIndex), ' ', std::size_t(m_width));
}
