/*
 * Builds a run's SearchOptions from the user's typed options and the window's two boxes, and tells
 * whether every scope row of a request is a search target.
 */
#include "search/searchrequest.h"

#include "foundation/lib.h"

SearchOptions SearchOptionsOf(const UserOptions& typed, bool hidden, bool protectSystemFolders)
{
    SearchOptions o;
    o.hidden = hidden;
    o.protectSystemFolders = protectSystemFolders;
    o.sameNameWithExtension = typed.sameNameWithExtension;
    o.duplicatesSameName = typed.duplicatesSameName;
    o.duplicatesByContent = typed.duplicatesByContent;
    // Only ContentComparison::Fuzzy sets fuzzy; any other comparison value leaves it false.
    o.fuzzy = typed.comparison == ContentComparison::Fuzzy;
    return o;
}

bool SearchRequest::AllSrchTarget() const
{
    for (const ScopeRow& r : rows)
        if (!r.target)
            return false;
    // An empty row list also gives true.
    return true;
}
