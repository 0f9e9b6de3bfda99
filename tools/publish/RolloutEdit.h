#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vz::publish {

// The description cannot take the change; the text says why, for the publisher.
class RolloutEditError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The description's bytes with `Rollout=<percent>` in the first section named
// `section` (matched as the program matches names): an existing Rollout line
// of that section is replaced, else one is added after its last key line.
// Every other byte stays as it was, line endings included.
QByteArray setRolloutKey(const QByteArray& description, const QString& section, int percent);

} // namespace vz::publish
