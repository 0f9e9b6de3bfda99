#pragma once

class QCoreApplication;

namespace vz {

class TerminationRequest;
class TfrmVazaZezaduz;

// The program entry: splash, CONFIG database, main window, message loop.
int runVazaZezaduz(int argc, char** argv);

// How the program ends: a termination signal closes the main window, and so
// does a self-restart once control is back in the loop; the window closed ends the loop.
void connectProgramEnd(QCoreApplication& app, TerminationRequest& termination, TfrmVazaZezaduz& window);

} // namespace vz
