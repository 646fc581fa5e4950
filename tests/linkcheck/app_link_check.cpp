// Built from every object of the application layer with the core libraries and QtCore (see
// tests/CMakeLists.txt): linking proves that the layer needs no widget library; running it on a
// QCoreApplication proves that none is loaded and that no platform plugin is needed.

#include "app/programargs.h"
#include "foundation/modmymsgbox.h"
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
            std::fprintf(stderr, "app_link_check: %s\n", what);
            ++failures;
        }
    };
    check(CheckProgramArgs({QStringLiteral("--version")}).action == ProgramArgs::Action::Version,
          "--version is not answered");
    check(platform::ui().messageBox(QStringLiteral("?"), platform::MsgButtons::YesNo,
                                    platform::MsgIcon::Question, QString()) == platform::ansNo,
          "a box without an installed Ui is not answered No");
    check(myMsgBoxPresenter().show(QStringLiteral("?"), QString(), mmiWarning) == mmrCancel,
          "a warning without an installed presenter is not answered Cancel");

    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        const QByteArray loaded = maps.readAll();
        check(!loaded.contains("libQt6Widgets"), "libQt6Widgets is loaded");
        check(!loaded.contains("/platforms/"), "a platform plugin is loaded");
    } else {
        std::puts("app_link_check: /proc/self/maps unreadable, loaded libraries not checked");
    }
    if (failures == 0)
        std::puts("app_link_check: the application layer runs without widgets");
    return failures == 0 ? 0 : 1;
}
