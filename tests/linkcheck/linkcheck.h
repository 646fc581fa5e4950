#pragma once
// What the link-check programs share: a named list of failed checks, the answers of the core
// when nothing is installed, and a look at the libraries the process has loaded.

#include "foundation/modmymsgbox.h"
#include "platform/ui.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <initializer_list>

namespace linkcheck {

class Checks {
public:
    explicit Checks(const char* program) : m_program(program) {}

    void check(bool ok, const char* what)
    {
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", m_program, what);
            ++m_failures;
        }
    }

    // Without an installed Ui or presenter, a box is answered cautiously and nothing is shown.
    void checkCautiousAnswers()
    {
        check(platform::ui().messageBox(QStringLiteral("?"), platform::MsgButtons::YesNo,
                                        platform::MsgIcon::Question, QString()) == platform::ansNo,
              "a box without an installed Ui is not answered No");
        check(myMsgBoxPresenter().show(QStringLiteral("?"), QString(), mmiWarning) == mmrCancel,
              "a warning without an installed presenter is not answered Cancel");
    }

    struct Unwanted {
        const char* part;  // a part of the path in /proc/self/maps
        const char* what;  // the failure when it is there
    };
    // None of the parts may stand in the paths of what the process has loaded.
    void checkNotLoaded(std::initializer_list<Unwanted> unwanted)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly)) {
            std::printf("%s: /proc/self/maps unreadable, loaded libraries not checked\n", m_program);
            return;
        }
        const QByteArray loaded = maps.readAll();
        for (const Unwanted& u : unwanted)
            check(!loaded.contains(u.part), u.what);
    }

    // The exit code; on success the line that says what was proven.
    int finish(const char* proven) const
    {
        if (m_failures == 0)
            std::printf("%s: %s\n", m_program, proven);
        return m_failures == 0 ? 0 : 1;
    }

private:
    const char* m_program;
    int m_failures = 0;
};

} // namespace linkcheck
