#pragma once

#include <QString>

namespace vz::HeadlessProgram {

// The modes without a display are a program file of their own, beside the
// window program, which links no window library: a service that never shows
// a window then maps none of Qt's GUI, X or font libraries.
inline constexpr const char* FileName = "vazazezaduz-headless";
// The window program, the file the installation knows as this program (its
// module row, its self-update, the restart after one).
inline constexpr const char* WindowProgramFileName = "vazazezaduz";

// Whether the command line asks for a mode without a display (`status ...`,
// `--unattended ...`); the headless program judges the rest of it.
bool isHeadlessCommand(int argc, const char* const* argv);

// The file of the program that runs now, from the system (links resolved).
QString runningFile();

// The window program beside the headless one at `headlessFile`.
QString windowProgramBeside(const QString& headlessFile);

// Executes the headless program beside the running one with `argv`
// unchanged, in this same process. Returns only when that failed, after
// saying why on the standard error stream, with the exit code to end with.
int handOver(char** argv);

} // namespace vz::HeadlessProgram
