#include "search/searchrequest.h"

#include "foundation/lib.h"

SearchOptions SearchOptionsOf(const LibState& stored, bool hidden, bool protectSystemFolders)
{
    SearchOptions o;
    o.hidden = hidden;
    o.protectSystemFolders = protectSystemFolders;
    o.sameNameWithExtension = stored.SameFileExtentsion == 1;
    o.duplicatesSameName = stored.SameDupFileName == 1;
    o.duplicatesByContent = stored.SameDupFileCont != 0;
    o.fuzzy = stored.SameDupFuzzyMatch == -1;
    return o;
}

bool SearchRequest::AllSrchTarget() const
{
    for (const ScopeRow& r : rows)
        if (!r.target)
            return false;
    return true;
}
