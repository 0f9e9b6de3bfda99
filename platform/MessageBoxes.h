#pragma once

#include <QString>

namespace vz {

// Modal message boxes with a single OK button. The widgets layer shows real
// ones; tests record what would have been shown.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual void showError(const QString& text) = 0;
    virtual void showInformation(const QString& text) = 0;
};

} // namespace vz
