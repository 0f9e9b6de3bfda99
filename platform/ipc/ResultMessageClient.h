#pragma once

#include <QString>

namespace vz {

enum class SendResult {
    Delivered, // the receiver has handled the message
    NotListening, // no receiver under that name (or no valid name / runtime folder)
    NotConfirmed // written, but the receiver did not answer in time
};

// Sends one result message to the ResultMessageServer of that name and waits
// for its answer, so the message has been handled when this returns Delivered
// (as a sent window message would have been). Blocking; needs no event loop.
SendResult sendResultMessage(const QString& socketName, int message, int code, int timeoutMs = 5000);

} // namespace vz
