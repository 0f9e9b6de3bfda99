#pragma once

#include "config/SettingsApplier.h"

#include <QDialog>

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

    // Steps of the settings button: show the dialog modally and apply on OK.
    // True when everything was applied, so the caller hides the page's error text.
    static bool runModal(QWidget* parent, LoadedSettings& state, SettingsApplier& applier);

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
};

} // namespace vz
