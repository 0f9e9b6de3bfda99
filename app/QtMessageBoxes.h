#pragma once

#include "platform/MessageBoxes.h"

class QWidget;

namespace vz {

class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr)
        : m_parent(parent)
    {
    }
    void setParent(QWidget* parent) { m_parent = parent; }
    void showError(const QString& text) override;
    void showInformation(const QString& text) override;
    // Window-modal boxes that return at once; `answered` follows their close.
    void askError(const QString& text, std::function<void()> answered) override;
    void askInformation(const QString& text, std::function<void()> answered) override;

private:
    QWidget* m_parent;
};

} // namespace vz
