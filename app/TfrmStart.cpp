#include "app/TfrmStart.h"

#include "app/ScreenFit.h"
#include "app/ThemeColours.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vz {

TfrmStart::TfrmStart(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(340, 259);
    setModal(true);

    // Borderless, so a frame of our own keeps it apart from the window behind.
    setObjectName(QStringLiteral("frmStart"));
    ThemedStyle::attach(this, [](const QPalette& palette) {
        return QStringLiteral("QDialog#frmStart { border: 1px solid %1; background: %2; }")
            .arg(ThemeColours::css(palette.color(QPalette::Dark)), ThemeColours::css(palette.color(QPalette::Window)));
    });

    HTMLabel1 = new QLabel(QStringLiteral("<b>Početak ažuriranja sistema</b>"), this);
    HTMLabel1->setObjectName(QStringLiteral("HTMLabel1"));
    HTMLabel1->setTextFormat(Qt::RichText);

    pnlAkcije = new QGroupBox(QStringLiteral("Akcije"), this);
    pnlAkcije->setObjectName(QStringLiteral("pnlAkcije"));

    rbStartNow = new QRadioButton(QStringLiteral("startuj ažuriranje odmah"), pnlAkcije);
    rbStartNow->setObjectName(QStringLiteral("rbStartNow"));
    rbDelayStart = new QRadioButton(QStringLiteral("odloženo ažuriranje"), pnlAkcije);
    rbDelayStart->setObjectName(QStringLiteral("rbDelayStart"));
    rbStartZa = new QRadioButton(QStringLiteral("pokreni ažuriranje za"), pnlAkcije);
    rbStartZa->setObjectName(QStringLiteral("rbStartZa"));
    cbStartZa = new QComboBox(pnlAkcije);
    cbStartZa->setObjectName(QStringLiteral("cbStartZa"));
    cbStartZa->addItems(
        {QStringLiteral("1 sat"), QStringLiteral("2 sata"), QStringLiteral("5 sati"), QStringLiteral("8 sati")});
    cbStartZa->setCurrentIndex(0);
    rbStartU = new QRadioButton(QStringLiteral("pokreni ažuriranje u:"), pnlAkcije);
    rbStartU->setObjectName(QStringLiteral("rbStartU"));
    dtStartU = new QTimeEdit(QTime(17, 0), pnlAkcije);
    dtStartU->setObjectName(QStringLiteral("dtStartU"));
    dtStartU->setDisplayFormat(QStringLiteral("HH:mm"));

    // Two independent groups: now/delayed, and "in hours"/"at a time".
    m_group0 = new QButtonGroup(this);
    m_group0->addButton(rbStartNow);
    m_group0->addButton(rbDelayStart);
    m_group1 = new QButtonGroup(this);
    m_group1->addButton(rbStartZa);
    m_group1->addButton(rbStartU);
    rbStartZa->setChecked(true);

    btnOK = new QPushButton(QStringLiteral("U redu"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(QStringLiteral("Odustajem"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter and Escape are handled by FormKeyDown only.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto* zaRow = new QHBoxLayout;
    zaRow->addSpacing(20);
    zaRow->addWidget(rbStartZa);
    zaRow->addWidget(cbStartZa, 1);
    auto* uRow = new QHBoxLayout;
    uRow->addSpacing(20);
    uRow->addWidget(rbStartU);
    uRow->addWidget(dtStartU, 1);
    auto* panelLayout = new QVBoxLayout(pnlAkcije);
    panelLayout->addWidget(rbStartNow);
    panelLayout->addWidget(rbDelayStart);
    panelLayout->addLayout(zaRow);
    panelLayout->addLayout(uRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HTMLabel1);
    layout->addWidget(pnlAkcije, 1);
    layout->addLayout(buttons);

    setDelayControlsEnabled(false);

    for (QAbstractButton* button :
        std::initializer_list<QAbstractButton*> {rbStartNow, rbDelayStart, rbStartZa, rbStartU, btnOK, btnCancel}) {
        button->setAccessibleName(button->text());
    }
    rbStartNow->setAccessibleDescription(QStringLiteral("Ažuriranje počinje čim se potvrdi"));
    rbDelayStart->setAccessibleDescription(QStringLiteral("Ažuriranje počinje kasnije"));
    rbStartZa->setAccessibleDescription(QStringLiteral("Posle izabranog broja sati"));
    rbStartU->setAccessibleDescription(QStringLiteral("U izabrano vreme"));
    cbStartZa->setAccessibleName(QStringLiteral("Za koliko sati"));
    cbStartZa->setAccessibleDescription(QStringLiteral("Broj sati do početka ažuriranja"));
    dtStartU->setAccessibleName(QStringLiteral("Vreme početka"));
    dtStartU->setAccessibleDescription(QStringLiteral("Sat i minut početka ažuriranja"));
    btnOK->setAccessibleDescription(QStringLiteral("Potvrđuje izbor (Enter)"));
    btnCancel->setAccessibleDescription(QStringLiteral("Odustaje od ažuriranja (Escape)"));
    const QList<QWidget*> order {rbStartNow, rbDelayStart, rbStartZa, cbStartZa, rbStartU, dtStartU, btnOK, btnCancel};
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order.at(i - 1), order.at(i));
    }

    connect(rbStartNow, &QRadioButton::clicked, this, &TfrmStart::rbStartNowClick);
    connect(rbDelayStart, &QRadioButton::clicked, this, &TfrmStart::rbDelayStartClick);
    connect(cbStartZa, &QComboBox::currentIndexChanged, this, &TfrmStart::cbStartZaChange);
    connect(dtStartU, &QTimeEdit::timeChanged, this, &TfrmStart::dtStartUChange);
    connect(btnOK, &QPushButton::clicked, this, &TfrmStart::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmStart::btnCancelClick);

    // The dialog sees every key before the focused control does.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }

    FormCreate();
}

TStartChoice TfrmStart::choice() const
{
    TStartChoice result;
    result.delayStart = rbDelayStart->isChecked();
    result.startZa = rbStartZa->isChecked();
    result.startZaIndex = cbStartZa->currentIndex();
    result.startU = dtStartU->time();
    return result;
}

void TfrmStart::FormCreate()
{
    rbStartNow->setChecked(true);
}

void TfrmStart::rbStartNowClick()
{
    setDelayControlsEnabled(false);
}

void TfrmStart::rbDelayStartClick()
{
    setDelayControlsEnabled(true);
}

// Picking a value also selects the option it belongs to, and the exclusive group clears the other
// one.
void TfrmStart::cbStartZaChange()
{
    rbStartZa->setChecked(true);
}

void TfrmStart::dtStartUChange()
{
    rbStartU->setChecked(true);
}

void TfrmStart::btnOKClick()
{
    accept();
}

void TfrmStart::btnCancelClick()
{
    reject();
}

// Enter accepts even when btnCancel has the focus, because the filter gets the key before the
// button does.
bool TfrmStart::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnOKClick();
        return true;
    case Qt::Key_Escape:
        btnCancelClick();
        return true;
    default:
        return false;
    }
}

void TfrmStart::setDelayControlsEnabled(bool enabled)
{
    rbStartZa->setEnabled(enabled);
    rbStartU->setEnabled(enabled);
    cbStartZa->setEnabled(enabled);
    dtStartU->setEnabled(enabled);
}

// Returning true keeps the key from the focused control, so one key press cannot act twice.
bool TfrmStart::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key())) {
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Serves keys delivered to the dialog itself, which carries no filter of its own.
void TfrmStart::keyPressEvent(QKeyEvent* event)
{
    if (!FormKeyDown(event->key())) {
        QDialog::keyPressEvent(event);
    }
}

void TfrmStart::showEvent(QShowEvent* event)
{
    if (const QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - rect().center());
    }
    ScreenFit::keepOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace vz
