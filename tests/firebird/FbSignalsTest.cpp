#include "common/db/TestDatabase.h"
#include "config/firebird/FbConnection.h"
#include "platform/TerminationRequest.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vz::test {
namespace {

using Handler = void (*)(int);

Handler currentHandler(int signal)
{
    struct sigaction action { };
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

// The client's own handler would shut it down on a thread while the program's close path still detaches: a
// crash at the end of every session ended by a signal. After an attach the program's handlers are in place.
TEST(FbSignalsTest, TheProgramKeepsItsTerminationHandlersAcrossTheFirstAttach)
{
    TerminationRequest termination;
    const Handler ours[] = {currentHandler(SIGTERM), currentHandler(SIGINT), currentHandler(SIGHUP)};
    ASSERT_NE(ours[0], SIG_DFL);

    TestDatabase db; // the first attach of this process
    FbConnection connection;
    connection.setSettings(db.settings());
    connection.open();
    EXPECT_EQ(currentHandler(SIGTERM), ours[0]);
    EXPECT_EQ(currentHandler(SIGINT), ours[1]);
    EXPECT_EQ(currentHandler(SIGHUP), ours[2]);
    connection.close();
}

} // namespace
} // namespace vz::test
