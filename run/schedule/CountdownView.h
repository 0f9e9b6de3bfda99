#pragma once

#include <QString>
#include <QtGlobal>

namespace vz {

// Colours as the window's colour values: 0x00BBGGRR.
inline constexpr quint32 CountdownColor = 8208128; // red 0, green 63, blue 125
inline constexpr quint32 CountdownAlertColor = 144584; // red 200, green 52, blue 2
inline constexpr qint32 CountdownAlertSecs = 15;

struct TColorRgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

constexpr TColorRgb colorToRgb(quint32 color)
{
    return {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)};
}

// What the Start page shows of a delayed start (HTMLabel2 and HTMLabel3).
struct TCountdownView {
    bool visible = false;
    QString text = QStringLiteral("00:00:00");
    quint32 fontColor = CountdownColor;
};

} // namespace vz
