// Built from the search engine's library and QtCore alone (see tests/CMakeLists.txt): linking
// proves that the engine needs no widget library; running it proves that none is loaded.
// Without an installed Ui the core answers cautiously and shows nothing.

#include "foundation/modmymsgbox.h"
#include "platform/shell.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int failures = 0;
    auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "search_core_link_check: %s\n", what);
            ++failures;
        }
    };
    check(platform::ui().messageBox(QStringLiteral("?"), platform::MsgButtons::YesNo,
                                    platform::MsgIcon::Question, QString()) == platform::ansNo,
          "a box without an installed Ui is not answered No");
    check(!platform::shell().openPath(QStringLiteral("/")), "a shell without installation starts something");
    check(myMsgBoxPresenter().show(QStringLiteral("?"), QString(), mmiWarning) == mmrCancel,
          "a warning without an installed presenter is not answered Cancel");

    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        const QByteArray loaded = maps.readAll();
        check(!loaded.contains("libQt6Widgets"), "libQt6Widgets is loaded");
        check(!loaded.contains("libQt6Gui"), "libQt6Gui is loaded");
    } else {
        std::puts("search_core_link_check: /proc/self/maps unreadable, loaded libraries not checked");
    }
    if (failures == 0)
        std::puts("search_core_link_check: the search engine runs on QtCore alone");
    return failures == 0 ? 0 : 1;
}
