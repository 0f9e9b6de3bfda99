#pragma once

#include "platform/MessageBoxes.h"

#include <QString>

#include <deque>
#include <functional>

class QWidget;

namespace vz {

// The boxes open without a loop of their own: one at a time, in the order asked, each answered from the
// application's event loop. A caller that ends the program after its message waits for it with whenAnswered.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget* parent) { m_parent = parent; }
    void showError(const QString& text) override { askError(text, {}); }
    void showInformation(const QString& text) override { askInformation(text, {}); }
    void askError(const QString& text, std::function<void()> answered) override;
    void askInformation(const QString& text, std::function<void()> answered) override;
    // `then` runs once every box asked for so far has been closed (at once when none is up).
    void whenAnswered(std::function<void()> then);
    // For the program's very end, when no event loop runs any more: shows the box and returns once it is closed.
    static void showFinalError(const QString& text);

private:
    struct Box {
        bool error = false;
        QString text;
        std::function<void()> answered;
    };
    void ask(Box box);
    void openNext();

    QWidget* m_parent;
    std::deque<Box> m_waiting;
    bool m_open = false;
    std::deque<std::function<void()>> m_afterAll;
};

} // namespace vz
