#pragma once
// The program's command line, checked before any application object is made (so that --help
// answers without a display, and a mistyped switch never starts a window or a batch run).
//
// Accepted: nothing (the window opens); the batch switch "/batch:FILE" in any case, also as
// "/batch:" followed by FILE as the next argument (batch.h reads it); "--help" (also "-h",
// "-?", "/?"); "--version"; and the toolkit's own options (e.g. "-style NAME", "-reverse",
// "-session ID", "-platform NAME"), which the application object takes. Anything else (an
// unknown switch, a second batch switch, a stray argument) is refused.

#include <QString>
#include <QStringList>

struct ProgramArgs {
    enum class Action { Run, Help, Version, Refuse } action = Action::Run;
    QString error; // Refuse: what is wrong, naming the argument
};

// arguments without the program's own name.
ProgramArgs CheckProgramArgs(const QStringList& arguments);

// The short usage text (several lines, ending in a line end) naming the batch switch.
QString UsageText();
// "Varnelo 3.1.0" and a line end.
QString VersionText();

// The exit code of a refused command line: the batch run's "refused" code.
constexpr int kArgsRefusedExit = 2;
