#pragma once

#include <QString>

#include <functional>

namespace vz {

// Message boxes with a single OK button. The widgets layer shows real ones;
// tests record what would have been shown.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // Nobody waits for the answer; the widgets layer's boxes open without a loop of their own.
    virtual void showError(const QString& text) = 0;
    virtual void showInformation(const QString& text) = 0;
    // Without waiting: `answered` (may be empty) is called once the box has
    // been closed. By default the box, answered as soon as it is shown.
    virtual void askError(const QString& text, std::function<void()> answered)
    {
        showError(text);
        if (answered) {
            answered();
        }
    }
    virtual void askInformation(const QString& text, std::function<void()> answered)
    {
        showInformation(text);
        if (answered) {
            answered();
        }
    }

protected:
    MessageBoxes() = default;
    MessageBoxes(const MessageBoxes&) = default;
    MessageBoxes& operator=(const MessageBoxes&) = default;
};

} // namespace vz
