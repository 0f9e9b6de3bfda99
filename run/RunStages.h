#pragma once

namespace vz {

struct RunState;

// The working stages of a run, as the run controller calls them in order.
// Each reports its own failures (run log, page error text); see the run
// controller for what it does with the results. Apart from prepareRun they
// are called on the run's thread, and the run hands each its state.
class RunStages {
public:
    virtual ~RunStages() = default;

    // On the window's thread before the run's work starts: what the stages
    // will show changes on is read here, for the run to take along.
    virtual void prepareRun() { }

    // Stops what must not run while files are replaced; fills StartProcList.
    virtual void SystemCheck(RunState& state) = 0;
    // True when every update list entry was dealt with; false when the
    // installation was broken off. Sets PokreniUpdater when a package was unpacked.
    virtual bool InstallUpdates(RunState& state) = 0;
    // True when the run goes on to its end stage.
    virtual bool RunExternalUpdaters() = 0;
    // The resident reset: what the external updaters reported is forgotten.
    virtual void forgetExternalResults() = 0;
    // Load the external programs' logs onto the end page.
    virtual void ShowUpdaterLog() = 0;
    virtual void ShowListografLog() = 0;

protected:
    RunStages() = default;
    RunStages(const RunStages&) = default;
    RunStages& operator=(const RunStages&) = default;
};

} // namespace vz
