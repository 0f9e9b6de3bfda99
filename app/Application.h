#pragma once

namespace vz {

// The program entry: splash, CONFIG database, main window, message loop.
int runVazaZezaduz(int argc, char** argv);

} // namespace vz
