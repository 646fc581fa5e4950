/*
 * Checks an address's scheme before handing it to the platform shell, reporting errInvalidCall for
 * a refused address and errPathFileAccess when opening fails.
 */
#include "foundation/navigate.h"

#include "foundation/errors.h"
#include "foundation/stringtable.h"
#include "platform/shell.h"

bool NavigateURL(const QString& address)
{
    if (!platform::isOpenableAddress(address)) {
        ReportError(errInvalidCall, LoadResStringOr(2088, QStringLiteral("NavigateURL Error")));
        return false;
    }
    if (!platform::shell().openAddress(address)) {
        ReportError(errPathFileAccess, LoadResStringOr(2088, QStringLiteral("NavigateURL Error")));
        return false;
    }
    return true;
}
