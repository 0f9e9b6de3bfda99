#include "app/ThemeColours.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <cmath>

namespace vz {

namespace ThemeColours {

namespace {

double channel(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& background, std::initializer_list<QColor> preferred)
{
    for (const QColor& colour : preferred) {
        if (contrastRatio(colour, background) >= MinTextContrast) {
            return colour;
        }
    }
    return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

QColor accentText(const QPalette& palette)
{
    return readableOn(palette.color(QPalette::Window), {QColor(0x1d, 0x4f, 0x91), QColor(0x8f, 0xc1, 0xff)});
}

QColor errorText(const QPalette& palette)
{
    return readableOn(palette.color(QPalette::Window), {QColor(0xc0, 0x00, 0x00), QColor(0xff, 0x8a, 0x80)});
}

QColor mutedText(const QPalette& palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    // A quarter of the way from the text towards the background, if that still reads.
    const QColor muted = QColor::fromRgbF(text.redF() * 0.75F + window.redF() * 0.25F,
        text.greenF() * 0.75F + window.greenF() * 0.25F, text.blueF() * 0.75F + window.blueF() * 0.25F);
    return readableOn(window, {muted, text});
}

QColor bandColour()
{
    return {0x1d, 0x4f, 0x91};
}

QColor bandTextColour()
{
    return Qt::white;
}

QString css(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return QStringLiteral("rgb(%1, %2, %3)").arg(rgb.red()).arg(rgb.green()).arg(rgb.blue());
}

} // namespace ThemeColours

void ThemedStyle::attach(QWidget* widget, Sheet sheet)
{
    new ThemedStyle(widget,
        [sheet = std::move(sheet)](QWidget& styled, const QPalette& palette) { styled.setStyleSheet(sheet(palette)); });
}

void ThemedStyle::attachColours(QWidget* widget, Colours colours)
{
    new ThemedStyle(widget, std::move(colours));
}

ThemedStyle::ThemedStyle(QWidget* widget, Colours colours)
    : QObject(widget)
    , m_widget(widget)
    , m_colours(std::move(colours))
{
    widget->installEventFilter(this);
    apply();
}

void ThemedStyle::apply()
{
    // The application's palette is the theme's; the widget's own may already
    // be changed by a sheet or by these colours.
    m_colours(*m_widget, QGuiApplication::palette());
}

bool ThemedStyle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget && event->type() == QEvent::ApplicationPaletteChange) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vz
