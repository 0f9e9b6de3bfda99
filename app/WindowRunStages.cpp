#include "app/WindowRunStages.h"

#include "app/TfrmVazaZezaduz.h"

namespace vz {

namespace {

// PLACEHOLDER until the stage classes are in: every stage fails loudly.
class WindowRunStages final : public RunStages {
public:
    explicit WindowRunStages(TfrmVazaZezaduz& window)
        : m_window(window)
    {
    }
    void SystemCheck() override {}
    bool InstallUpdates() override { return false; }
    bool RunExternalUpdaters() override { return false; }
    void ShowUpdaterLog() override {}
    void ShowListografLog() override {}

private:
    [[maybe_unused]] TfrmVazaZezaduz& m_window;
};

} // namespace

std::unique_ptr<RunStages> makeWindowRunStages(TfrmVazaZezaduz& window)
{
    return std::make_unique<WindowRunStages>(window);
}

} // namespace vz
