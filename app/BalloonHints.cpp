/*
 * Turns tooltips written as title|text|number into a small framed balloon near the pointer. The
 * event filter drives it: a tooltip event on a widget is parsed, shown and consumed, or passed on
 * when the form does not fit. One balloon window is reused for all hints, so its labels are
 * refilled each time and m_owner remembers whose hint is up. The balloon goes away when that owner
 * is left or hidden, or on a click, key press or window deactivation that the filter sees.
 */
#include "app/BalloonHints.h"

#include "app/Icons.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QWidget>

namespace vz {

std::optional<BalloonHint> BalloonHint::parse(const QString& hint)
{
    const qsizetype first = hint.indexOf(QLatin1Char('|'));
    const qsizetype last = hint.lastIndexOf(QLatin1Char('|'));
    // Rejects a hint without bars (both are -1) and one with a single bar. For "a|b|c|2" first is
    // 1 and last is 5, which gives the title "a", the text "b|c" and the image 2.
    if (first < 0 || last == first) {
        return std::nullopt;
    }
    bool ok = false;
    const int image = hint.mid(last + 1).trimmed().toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return BalloonHint {hint.left(first), hint.mid(first + 1, last - first - 1), image};
}

namespace {

// Line breaks as the label shows them; the trailing ones only add height.
QString displayText(QString text)
{
    // Pairs go first; otherwise the next replacement would turn each pair into two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n'))) {
        text.chop(1);
    }
    return text;
}

} // namespace

BalloonHints::BalloonHints(QObject* parent)
    : QObject(parent)
    , m_balloon(std::make_unique<QFrame>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint))
{
    m_balloon->setObjectName(QStringLiteral("balloonHint"));
    m_balloon->setAttribute(Qt::WA_StyledBackground);
    // QLabel derives from QFrame, so without the object name in the selector the labels would get
    // the border too.
    m_balloon->setStyleSheet(QStringLiteral("QFrame#balloonHint { background: #ffffe1; border: 1px solid #767676; }"
                                            " QLabel { background: transparent; color: black; }"));
    m_image = new QLabel(m_balloon.get());
    m_image->setFixedSize(24, 24);
    m_title = new QLabel(m_balloon.get());
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setTextFormat(Qt::PlainText);
    m_text = new QLabel(m_balloon.get());
    m_text->setTextFormat(Qt::PlainText);
    m_text->setMaximumWidth(380);
    m_text->setWordWrap(true);

    auto* words = new QVBoxLayout;
    words->setSpacing(4);
    words->addWidget(m_title);
    words->addWidget(m_text);
    auto* row = new QHBoxLayout(m_balloon.get());
    row->setContentsMargins(8, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(m_image, 0, Qt::AlignTop);
    row->addLayout(words, 1);
}

// Defined here because the header only forward-declares QWidget, and unique_ptr needs the full
// type to delete it.
BalloonHints::~BalloonHints() = default;

void BalloonHints::showHint(QWidget* owner, const BalloonHint& hint, const QPoint& globalPos)
{
    m_owner = owner;
    // Only the "info" picture is in the 24-pixel list.
    m_image->setPixmap(Icons::info(24));
    m_title->setText(hint.title);
    m_title->setVisible(!hint.title.isEmpty());
    const QString text = displayText(hint.text);
    m_text->setText(text);
    m_balloon->setFont(owner ? owner->font() : m_balloon->font());
    // A wrapping label in a layout would otherwise wrap short texts too.
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = qMax(widest, m_text->fontMetrics().horizontalAdvance(line));
    }
    // A widest line of 100 pixels asks for 102; one of 500 is held at 380 and wraps.
    m_text->setMinimumWidth(qMin(widest + 2, m_text->maximumWidth()));
    m_balloon->adjustSize();

    QPoint at = globalPos + QPoint(0, 20);
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        // The inner qMax keeps the upper bound from falling below the lower one when the balloon
        // is wider than the screen; its left edge then stays visible.
        at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - m_balloon->width())));
        if (at.y() + m_balloon->height() > area.bottom()) {
            // Flips above the pointer: with the bottom at 1079, a height of 60 and the pointer at
            // 1050, the top moves from 1070 to 986.
            at.setY(globalPos.y() - m_balloon->height() - 4);
        }
    }
    m_balloon->move(at);
    m_balloon->show();
}

void BalloonHints::hideHint()
{
    m_owner = nullptr;
    m_balloon->hide();
}

bool BalloonHints::isShowing() const
{
    return m_balloon->isVisible();
}

QString BalloonHints::shownTitle() const
{
    return isShowing() ? m_title->text() : QString();
}

QString BalloonHints::shownText() const
{
    return isShowing() ? m_text->text() : QString();
}

bool BalloonHints::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (const auto hint = BalloonHint::parse(widget->toolTip())) {
                showHint(widget, *hint, static_cast<QHelpEvent*>(event)->globalPos());
                // Consumed, so that Qt does not show its own tooltip as well.
                return true;
            }
        }
        break;
    case QEvent::Leave:
    case QEvent::Hide:
        if (watched == m_owner) {
            hideHint();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::WindowDeactivate:
        if (isShowing()) {
            hideHint();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vz
