#include "app/TfrmPodesavanja.h"

#include "app/ProgramFont.h"

#include "app/RadioGroup.h"
#include "app/ScreenFit.h"
#include "app/ThemeColours.h"
#include "app/WindowDragger.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace vz {

namespace {

constexpr int Width = 341;
constexpr int Height = 361;
constexpr int EditLeft = 21;
constexpr int EditWidth = 299;

QString dialogStyle(const QPalette& palette)
{
    using namespace ThemeColours;
    const QColor window = palette.color(QPalette::Window);
    const QColor button = palette.color(QPalette::Button);
    const QColor mid = palette.color(QPalette::Mid);
    return QStringLiteral(R"(
QFrame#AdvPanel2 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);
                   border: 1px solid %5; }
QFrame#pnlButtons { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %4);
                    border: 1px solid %5; }
QFrame#frameTop, QFrame#frameBottom { background: %6; border: none; }
QLabel#lblHeading { color: %7; background: transparent; font-size: 11pt; padding-left: 8px; }
QLabel#lblRefusal { color: %9; background: transparent; }
QGroupBox { border: 1px solid %5; border-radius: 3px; margin-top: 8px; }
QGroupBox::title { subcontrol-origin: margin; left: 6px; color: %8; }
)")
        .arg(css(window.lighter(106)), css(window), css(button), css(button.darker(108)), css(mid), css(bandColour()),
            css(bandTextColour()), css(accentText(palette)), css(errorText(palette)));
}

QLabel* captionLabel(const QString& text, int top, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(EditLeft, top, EditWidth, 16);
    return label;
}

QLineEdit* pathEdit(const QString& name, int top, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setGeometry(EditLeft, top, EditWidth, 21);
    return edit;
}

// Fonts wider than Tahoma would cut the check box text: narrow, then shrink, until it fits.
void fitWidth(QWidget* widget)
{
    QFont font = widget->font();
    font.setStretch(QFont::Condensed);
    widget->setFont(font);
    while (widget->sizeHint().width() > widget->width() && font.pointSize() > 6) {
        font.setPointSize(font.pointSize() - 1);
        widget->setFont(font);
    }
}

// A longer text or a wider font than Tahoma would lose lines: shrink until it fits.
void fitHeight(QLabel* label)
{
    QFont font = label->font();
    while (label->heightForWidth(label->width()) > label->height() && font.pointSize() > 6) {
        font.setPointSize(font.pointSize() - 1);
        label->setFont(font);
    }
}

// The program compares by version and connects directly only for 0 and acts
// on any other number as on the second item; the dialog shows that item, so
// OK always writes a valid value back.
int itemActedOn(qint32 value)
{
    return value == 0 ? 0 : 1;
}

} // namespace

TfrmPodesavanja::TfrmPodesavanja(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_dragger(new WindowDragger(this))
{
    setObjectName(QStringLiteral("frmPodesavanja"));
    setFont(programFont());
    setFixedSize(Width, Height);
    ThemedStyle::attach(this, dialogStyle);
    buildControls();
    setKeyboardOrder();

    for (QWidget* source : std::initializer_list<QWidget*> {
             advPanel2, pnlButtons, frameTop, frameBottom, lblHeading, lblUpdFile, lblUpdaterPath, lblListografPath}) {
        m_dragger->attach(source);
    }
    connect(m_dragger, &WindowDragger::pressed, this, &TfrmPodesavanja::AdvPanel2MouseDown);
    connect(btnOk, &QPushButton::clicked, this, &TfrmPodesavanja::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmPodesavanja::btnCancelClick);

    if (parent) {
        move(parent->frameGeometry().center() - rect().center());
    }
    ScreenFit::keepOnScreen(this);
}

void TfrmPodesavanja::buildControls()
{
    advPanel2 = new QFrame(this);
    advPanel2->setObjectName(QStringLiteral("AdvPanel2"));
    advPanel2->setGeometry(0, 0, Width, Height - 44);

    frameTop = new QFrame(advPanel2);
    frameTop->setObjectName(QStringLiteral("frameTop"));
    frameTop->setGeometry(0, 0, Width, 28);
    lblHeading = new QLabel(QStringLiteral("<b> Podešavanja      </b>"), frameTop);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    lblHeading->setTextFormat(Qt::RichText);
    lblHeading->setGeometry(0, 0, Width, 28);

    lblUpdFile = captionLabel(QStringLiteral("Lokacija za ažuriranje:"), 40, advPanel2);
    ebUpdFile = pathEdit(QStringLiteral("ebUpdFile"), 57, advPanel2);
    lblUpdaterPath = captionLabel(QStringLiteral("\"Zovarir\" putanja:"), 86, advPanel2);
    ebUpdaterPath = pathEdit(QStringLiteral("ebUpdaterPath"), 103, advPanel2);
    lblListografPath = captionLabel(QStringLiteral("\"Listograf\" putanja:"), 132, advPanel2);
    ebListografPath = pathEdit(QStringLiteral("ebListografPath"), 149, advPanel2);

    rgUporedjivanje = new RadioGroup(
        QStringLiteral(" Upoređivanje prema "), {QStringLiteral("verziji fajla"), QStringLiteral("datumu")}, advPanel2);
    rgUporedjivanje->setObjectName(QStringLiteral("rgUporedjivanje"));
    rgUporedjivanje->setGeometry(EditLeft, 184, 145, 66);
    rbInternetVeza = new RadioGroup(
        QStringLiteral(" Internet veza "), {QStringLiteral("direktna veza"), QStringLiteral("LAN")}, advPanel2);
    rbInternetVeza->setObjectName(QStringLiteral("rbInternetVeza"));
    rbInternetVeza->setGeometry(EditLeft + EditWidth - 145, 184, 145, 66);

    chkAutorun = new QCheckBox(QStringLiteral("Pokreni „Vazazezaduz” prilikom startovanja op.sistema"), advPanel2);
    chkAutorun->setObjectName(QStringLiteral("chkAutorun"));
    chkAutorun->setGeometry(EditLeft - 8, 266, Width - 2 * (EditLeft - 8), 20);
    fitWidth(chkAutorun);

    lblRefusal = new QLabel(advPanel2);
    lblRefusal->setObjectName(QStringLiteral("lblRefusal"));
    lblRefusal->setGeometry(EditLeft - 8, 287, Width - 2 * (EditLeft - 8), 26);
    lblRefusal->setWordWrap(true);
    lblRefusal->hide();

    frameBottom = new QFrame(advPanel2);
    frameBottom->setObjectName(QStringLiteral("frameBottom"));
    frameBottom->setGeometry(0, Height - 44 - 3, Width, 3);

    pnlButtons = new QFrame(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    pnlButtons->setGeometry(0, Height - 44, Width, 44);
    btnOk = new QPushButton(QStringLiteral("U redu"), pnlButtons);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(EditLeft + EditWidth - 2 * 85 - 6, 9, 85, 26);
    btnCancel = new QPushButton(QStringLiteral("Odustajem"), pnlButtons);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(EditLeft + EditWidth - 85, 9, 85, 26);
    // Enter confirms wherever the focus is, Escape cancels (QDialog's own keys).
    btnCancel->setAutoDefault(false);
    btnOk->setAutoDefault(false);
    btnOk->setDefault(true);

    for (auto [label, edit] : {std::pair {lblUpdFile, ebUpdFile}, std::pair {lblUpdaterPath, ebUpdaterPath},
             std::pair {lblListografPath, ebListografPath}}) {
        label->setBuddy(edit);
        edit->setAccessibleName(label->text().chopped(1));
    }
    ebUpdFile->setAccessibleDescription(QStringLiteral("Adresa datoteke sa opisom novih verzija"));
    ebUpdaterPath->setAccessibleDescription(QStringLiteral("Putanja programa za ažuriranje baza"));
    ebListografPath->setAccessibleDescription(QStringLiteral("Putanja programa za ažuriranje izveštaja"));
    for (RadioGroup* group : {rgUporedjivanje, rbInternetVeza}) {
        for (int i = 0; i < group->count(); ++i) {
            group->button(i)->setAccessibleName(group->button(i)->text());
            group->button(i)->setAccessibleDescription(group->title().trimmed());
        }
    }
    chkAutorun->setAccessibleName(chkAutorun->text());
    chkAutorun->setAccessibleDescription(QStringLiteral("Program se pokreće u pozadini pri svakom prijavljivanju"));
    btnOk->setAccessibleName(btnOk->text());
    btnOk->setAccessibleDescription(QStringLiteral("Čuva podešavanja (Enter)"));
    btnCancel->setAccessibleName(btnCancel->text());
    btnCancel->setAccessibleDescription(QStringLiteral("Zatvara bez izmena (Escape)"));
}

void TfrmPodesavanja::setKeyboardOrder()
{
    // Top to bottom, left to right, as the controls stand.
    const QList<QWidget*> order {ebUpdFile, ebUpdaterPath, ebListografPath, rgUporedjivanje->button(0),
        rgUporedjivanje->button(1), rbInternetVeza->button(0), rbInternetVeza->button(1), chkAutorun, btnOk, btnCancel};
    for (qsizetype i = 1; i < order.size(); ++i) {
        setTabOrder(order.at(i - 1), order.at(i));
    }
}

void TfrmPodesavanja::fill(const SettingsDialogValues& values)
{
    ebUpdFile->setText(values.updFile);
    ebUpdaterPath->setText(values.UpdaterPath);
    ebListografPath->setText(values.ListografPath);
    rgUporedjivanje->setItemIndex(itemActedOn(values.CheckType));
    rbInternetVeza->setItemIndex(itemActedOn(values.CheckInternetMethod));
    chkAutorun->setChecked(values.Autorun);
}

SettingsDialogValues TfrmPodesavanja::values() const
{
    SettingsDialogValues values;
    values.updFile = ebUpdFile->text();
    values.UpdaterPath = ebUpdaterPath->text();
    values.ListografPath = ebListografPath->text();
    values.CheckType = rgUporedjivanje->itemIndex();
    values.CheckInternetMethod = rbInternetVeza->itemIndex();
    values.Autorun = chkAutorun->isChecked();
    return values;
}

void TfrmPodesavanja::openFor(QWidget* parent, const SettingsDialogValues& shown, Refusal refusal,
    std::function<void(std::optional<SettingsDialogValues>)> answered)
{
    auto* dialog = new TfrmPodesavanja(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->fill(shown);
    dialog->m_refusal = std::move(refusal);
    connect(dialog, &QDialog::finished, dialog, [dialog, answered = std::move(answered)](int result) {
        if (!answered) {
            return;
        }
        answered(result == QDialog::Accepted ? std::optional(dialog->values()) : std::nullopt);
    });
    dialog->open();
}

void TfrmPodesavanja::btnOKClick()
{
    // What was typed stays on screen until it can be saved; it is never dropped.
    const QString refused = m_refusal ? m_refusal() : QString();
    if (!refused.isEmpty()) {
        lblRefusal->setText(refused);
        lblRefusal->setAccessibleName(refused);
        fitHeight(lblRefusal);
        lblRefusal->show();
        return;
    }
    accept();
}

void TfrmPodesavanja::btnCancelClick()
{
    reject();
}

void TfrmPodesavanja::AdvPanel2MouseDown(const QPoint& globalPos)
{
    m_dragger->startMove(globalPos);
}

} // namespace vz
