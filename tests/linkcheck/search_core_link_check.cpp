// Built from the search engine's library and QtCore alone (see tests/CMakeLists.txt): linking
// proves that the engine needs no widget library; running it proves that none is loaded.
// Without an installed Ui the core answers cautiously and shows nothing.

#include "linkcheck.h"

#include "platform/shell.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    linkcheck::Checks c("search_core_link_check");
    c.checkCautiousAnswers();
    c.check(!platform::shell().openPath(QStringLiteral("/")), "a shell without installation starts something");
    c.checkNotLoaded({{"libQt6Widgets", "libQt6Widgets is loaded"}, {"libQt6Gui", "libQt6Gui is loaded"}});
    return c.finish("the search engine runs on QtCore alone");
}
