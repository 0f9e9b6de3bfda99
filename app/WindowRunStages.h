#pragma once

#include "run/RunStages.h"

#include <memory>

namespace vz {

class TfrmVazaZezaduz;
struct MainWindowWidgets;

// The program's stages, working on the main window's state and controls.
std::unique_ptr<RunStages> makeWindowRunStages(TfrmVazaZezaduz& window, const MainWindowWidgets& controls);

} // namespace vz
