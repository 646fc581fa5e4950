#include "search/filetable.h"

FileTable& FileArr()
{
    static FileTable table;
    return table;
}
