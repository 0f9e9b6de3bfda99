#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

#include <functional>
#include <initializer_list>

class QWidget;

namespace vz {

// The colours the program paints with, taken from the palette of the desktop's
// theme or fixed and paired with their own text colour, so every text keeps a
// contrast of at least MinTextContrast (WCAG AA) in a light and a dark theme.
namespace ThemeColours {

constexpr double MinTextContrast = 4.5;

// WCAG 2 relative luminance and contrast ratio (1 to 21).
double relativeLuminance(const QColor& colour);
double contrastRatio(const QColor& a, const QColor& b);

// The first preferred colour that reaches MinTextContrast on the background;
// black or white, whichever contrasts more, when none does.
QColor readableOn(const QColor& background, std::initializer_list<QColor> preferred);

// Headings and the settings groups' titles: the program's blue where the
// theme's background allows it.
QColor accentText(const QPalette& palette);
// Error texts: red.
QColor errorText(const QPalette& palette);
// Secondary texts such as a log file's path.
QColor mutedText(const QPalette& palette);

// The fixed bands (title, action list, frame, dialog headings) are this
// blue, always with white text.
QColor bandColour();
QColor bandTextColour();

// "rgb(r, g, b)" for a style sheet.
QString css(const QColor& colour);

} // namespace ThemeColours

// Gives a widget a style sheet, or colours of its palette, made from the
// application's palette, and makes them again whenever the palette changes
// (a theme switched while the program runs).
class ThemedStyle final : public QObject {
public:
    using Sheet = std::function<QString(const QPalette&)>;
    using Colours = std::function<void(QWidget&, const QPalette&)>;
    static void attach(QWidget* widget, Sheet sheet);
    // Without a style sheet, which costs every control below the widget its
    // own style sheet pass at polish and paint.
    static void attachColours(QWidget* widget, Colours colours);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemedStyle(QWidget* widget, Colours colours);
    void apply();

    QWidget* m_widget;
    Colours m_colours;
};

} // namespace vz
