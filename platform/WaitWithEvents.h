#pragma once

#include <functional>

namespace vz {

// Runs `job` on a thread of its own while this thread's event loop goes on,
// and returns when the job is over: a caller that must wait (a report the run
// needs before its next step) waits without freezing the window. What the
// job throws is thrown here. The job must not touch objects of this thread.
void runWhileEventsFlow(const std::function<void()>& job);

} // namespace vz
