#pragma once

#include "run/schedule/StartChoice.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace vz {

// The start dialog: start now, after 1, 2, 5 or 8 hours, or at a time of day.
// Its result is Accepted for "U redu" or Enter, Rejected otherwise.
class TfrmStart final : public QDialog {
    Q_OBJECT

public:
    explicit TfrmStart(QWidget* parent = nullptr);

    // The choice as the controls hold it; meaningful after Accepted.
    TStartChoice choice() const;

    QLabel* HTMLabel1 = nullptr;
    QGroupBox* pnlAkcije = nullptr;
    QRadioButton* rbStartNow = nullptr;
    QRadioButton* rbDelayStart = nullptr;
    QRadioButton* rbStartZa = nullptr;
    QComboBox* cbStartZa = nullptr;
    QRadioButton* rbStartU = nullptr;
    QTimeEdit* dtStartU = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void rbStartNowClick();
    void rbDelayStartClick();
    void cbStartZaChange();
    void dtStartUChange();
    void btnOKClick();
    void btnCancelClick();
    // Returns true when the key was one of the dialog's own keys.
    bool FormKeyDown(int key);
    void setDelayControlsEnabled(bool enabled);

    QButtonGroup* m_group0 = nullptr;
    QButtonGroup* m_group1 = nullptr;
};

} // namespace vz
