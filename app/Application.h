#pragma once

#include <optional>

class QCoreApplication;

namespace vz {

class TerminationRequest;
class TfrmVazaZezaduz;

// --version and --help: the exit status once printed; nothing for any other
// command line.
std::optional<int> answerInformationSwitch(int argc, char** argv);

// The program entry: splash, CONFIG database, main window, message loop.
int runVazaZezaduz(int argc, char** argv);

// How the program ends: a termination signal closes the main window, and so
// does a self-restart once control is back in the loop; the window closed ends the loop.
void connectProgramEnd(QCoreApplication& app, TerminationRequest& termination, TfrmVazaZezaduz& window);

} // namespace vz
