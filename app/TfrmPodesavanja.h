#pragma once

#include "config/SettingsApplier.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vz {

class RadioGroup;
class WindowDragger;

// The settings dialog: update file location, the two external programs,
// comparison type, connection method and autostart. Borderless, dragged by its panel.
class TfrmPodesavanja : public QDialog {
    Q_OBJECT

public:
    explicit TfrmPodesavanja(QWidget* parent = nullptr);

    void fill(const SettingsDialogValues& values);
    SettingsDialogValues values() const;

    // Why OK cannot be taken now, or empty when it can.
    using Refusal = std::function<QString()>;

    // Opens the dialog (modal to its parent's window) with `shown` and
    // returns; `answered` gets the edited values on OK, nothing on Cancel.
    // An OK that `refusal` refuses leaves the dialog open with the edits and
    // shows why. The dialog deletes itself once closed.
    static void openFor(QWidget* parent, const SettingsDialogValues& shown, Refusal refusal,
        std::function<void(std::optional<SettingsDialogValues>)> answered);

    QFrame* advPanel2;
    QFrame* pnlButtons;
    QFrame* frameTop;
    QFrame* frameBottom;
    QLabel* lblHeading;
    QLabel* lblUpdFile;
    QLabel* lblUpdaterPath;
    QLabel* lblListografPath;
    QLineEdit* ebUpdFile;
    QLineEdit* ebUpdaterPath;
    QLineEdit* ebListografPath;
    RadioGroup* rgUporedjivanje;
    RadioGroup* rbInternetVeza;
    QCheckBox* chkAutorun;
    // Why OK was not taken; hidden until then.
    QLabel* lblRefusal;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    WindowDragger* dragger() const { return m_dragger; }

public slots:
    void btnOKClick();
    void btnCancelClick();
    void AdvPanel2MouseDown(const QPoint& globalPos);

private:
    void buildControls();
    void setKeyboardOrder();

    WindowDragger* m_dragger;
    Refusal m_refusal;
};

} // namespace vz
