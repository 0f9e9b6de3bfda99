#pragma once

#include <QString>

#include <memory>

class QMessageBox;
class QWidget;

namespace vz {

// AdvTaskDialog1: the list of new versions, under the title "Info" and the
// instruction "Nove verzije", with an information icon and one OK button.
class TaskDialog {
public:
    QString title = QStringLiteral("Info");
    QString instruction = QStringLiteral("Nove verzije");
    QString content;

    // Opens the dialog (modal to its parent's window) and returns at once; it
    // deletes itself once closed.
    QMessageBox* Execute(QWidget* parent) const;
    // The dialog Execute shows, not yet shown.
    std::unique_ptr<QMessageBox> make(QWidget* parent) const;
};

} // namespace vz
