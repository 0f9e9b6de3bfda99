#pragma once

#include "platform/MessageBoxes.h"

#include <QString>

#include <cstdio>

namespace vz {

// The message boxes of a program without a display: every text to the
// standard error stream, which the service manager puts into the journal.
class StreamMessages final : public MessageBoxes {
public:
    void showError(const QString& text) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
    void showInformation(const QString& text) override { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }
};

} // namespace vz
