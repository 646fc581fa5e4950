#pragma once
// Small helpers of the forms: naming a control as it is made, and running an event handler
// whose failure is reported under the handler's caption.

#include "foundation/errors.h"
#include "foundation/stringtable.h"

#include <QString>

#include <exception>

// Gives a control its object name (the name tests and the layout find it by); returns it.
template <typename T>
T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Runs a handler. A failure is reported through ReportError with the exception's number
// (errInvalidCall for anything that is not a std::exception) under the string-table caption
// captionId, or caption where the table lacks it. True when the handler ran through.
template <typename F>
bool reportFailure(int captionId, const char* caption, F&& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        ReportError(ErrNumberOf(e), LoadResStringOr(captionId, QString::fromLatin1(caption)));
    } catch (...) {
        ReportError(errInvalidCall, LoadResStringOr(captionId, QString::fromLatin1(caption)));
    }
    return false;
}
