/*
 * Routes the program's message box through one global, replaceable presenter and turns any failure
 * into a report plus a fixed answer. MyMsgBox accepts only the three known results from the
 * presenter. MyMsgBoxNSettings adds the batch check and the don't-show flag around it.
 */
#include "foundation/modmymsgbox.h"

#include "foundation/errors.h"
#include "foundation/lib.h"
#include "foundation/stringtable.h"

namespace {
// Null means nothing is installed; myMsgBoxPresenter then fills in the cautious presenter lazily.
MyMsgBoxPresenter* g_presenter = nullptr;

// Shows nothing: what answers while no presenter has been installed.
class CautiousPresenter final : public MyMsgBoxPresenter {
public:
    int show(const QString&, const QString&, int iconType) override
    {
        return cautiousMyMsgAnswer(iconType);
    }
};

// Any other value, such as 3 or -1, counts as a failed box.
bool isAnswer(int r) { return r == mmrOK || r == mmrOKDontShow || r == mmrCancel; }

// An AppError keeps its own number; any other thrown value becomes errInvalidCall.
int numberOf(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const AppError& a) {
        return a.number();
    } catch (...) {
        return errInvalidCall;
    }
}
} // namespace

int cautiousMyMsgAnswer(int iconType) { return iconType == mmiTips ? mmrOK : mmrCancel; }

MyMsgBoxPresenter& myMsgBoxPresenter()
{
    if (!g_presenter) {
        static CautiousPresenter cautious;
        g_presenter = &cautious;
    }
    return *g_presenter;
}

MyMsgBoxPresenter* setMyMsgBoxPresenter(MyMsgBoxPresenter* presenter)
{
    MyMsgBoxPresenter* prev = g_presenter;
    g_presenter = presenter;
    return prev;
}

int MyMsgBox(const QString& message, const QString& title, int iconType)
{
    // An unknown result throws nothing, so it is reported with this default number.
    int number = errInvalidCall;
    try {
        const int r = myMsgBoxPresenter().show(message, title, iconType);
        if (isAnswer(r))
            return r;
    } catch (...) {
        number = numberOf(std::current_exception());
    }
    ReportError(number, LoadResStringOr(2084, QStringLiteral("MyMsgBox error.")));
    return mmrOK;
}

bool MyMsgBoxNSettings(int& flag, const QString& message, const QString& title, int iconType)
{
    try {
        if (InBatch())
            return true;
        if (flag == 1)
            return true;
        const int r = MyMsgBox(message, title, iconType);
        if (r == mmrCancel)
            return false;
        // The flag becomes 0 or 1, because MyMsgBox returns only the three answers.
        flag = r;
        return true;
    } catch (...) {
        // Reached by a throw from InBatch, or by one that MyMsgBox did not absorb itself. The flag
        // stays as it was and the caller goes on.
        ReportError(numberOf(std::current_exception()),
                    LoadResStringOr(2085, QStringLiteral("MyMsgBoxNSettings error.")));
        return true;
    }
}
