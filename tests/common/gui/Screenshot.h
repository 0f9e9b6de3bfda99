#pragma once

#include <QString>

#include <gtest/gtest.h>

class QImage;
class QPixmap;
class QWidget;

namespace vz::test {

// The folder the pictures of this test run go to: VZ_SCREENSHOT_DIR when it
// is set (kept there for a look by eye), else a temporary folder of this
// process that goes with it, so that no earlier run can stand in for this one.
QString screenshotFolder();
QString screenshotPath(const QString& name); // <folder>/<name>.png

// Fewer colours than this is a blank or unpainted picture; any text or icon
// brings in more (the smoothing of its edges alone).
constexpr int MinScreenshotColours = 16;

// Saves the picture as <name>.png in screenshotFolder() and checks that it
// shows something: not empty, at least MinScreenshotColours colours.
::testing::AssertionResult saveScreenshot(const QImage& image, const QString& name);
::testing::AssertionResult saveScreenshot(const QPixmap& pixmap, const QString& name);
::testing::AssertionResult saveScreenshot(QWidget& widget, const QString& name);

// Distinct colours of the picture, counted up to `limit`.
int distinctColours(const QImage& image, int limit);

} // namespace vz::test
