#pragma once

#include <QImage>
#include <QPalette>
#include <QString>

#include <vector>

class QWidget;

namespace vz::test {

// The contrast of one text as it was painted: its colour against the ground
// under each of its pixels, the worst of them.
struct TextContrast {
    QString element; // object name (or class) and the text
    double ratio = 0;
    int pixels = 0; // text pixels found
};

// Measures every visible, enabled text of a shown window: for widgets the
// pixels that change when the text is taken away (the window is painted
// twice, with every size held), for the cells and header sections of item
// views the pixels that differ from the cell's ground (its most frequent
// colour). Disabled controls are left out, as the contrast rule does.
std::vector<TextContrast> measureTextContrast(QWidget& window, QImage* painted = nullptr);

// A light and a dark desktop theme over the Fusion style.
QPalette lightPalette();
QPalette darkPalette();

} // namespace vz::test
