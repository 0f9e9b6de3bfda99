/*
 * Saves a picture as PNG and tells through a GoogleTest result whether it shows anything. The
 * widget and pixmap overloads convert their input and end in the QImage one, which checks size and
 * colours before it saves, so a blank picture leaves no file behind.
 */
#include "common/gui/Screenshot.h"

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <stdexcept>

namespace vz::test {

QString screenshotFolder()
{
    // Worked out on the first call only, so a later change of VZ_SCREENSHOT_DIR has no effect. If
    // it throws, the next call tries again.
    static const QString folder = [] {
        const QString chosen = qEnvironmentVariable("VZ_SCREENSHOT_DIR");
        if (!chosen.isEmpty()) {
            if (!QDir().mkpath(chosen)) {
                throw std::runtime_error("cannot make VZ_SCREENSHOT_DIR " + chosen.toStdString());
            }
            return QDir(chosen).absolutePath();
        }
        // Static because QTemporaryDir deletes its folder when destroyed; a plain local would take
        // the folder away on return.
        static const auto temporary
            = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vz-shots-XXXXXX"));
        if (!temporary->isValid()) {
            throw std::runtime_error("cannot make a folder for the screenshots");
        }
        return temporary->path();
    }();
    return folder;
}

QString screenshotPath(const QString& name)
{
    return QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
}

int distinctColours(const QImage& image, int limit)
{
    // In this format each pixel is one QRgb, which the cast of the scan line below relies on.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            colours.insert(line[x]);
            // With a limit of 16 the scan ends at the sixteenth colour, so only a picture with
            // fewer is read in full.
            if (colours.size() >= limit) {
                return limit;
            }
        }
    }
    return int(colours.size());
}

::testing::AssertionResult saveScreenshot(const QImage& image, const QString& name)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0) {
        return ::testing::AssertionFailure() << name.toStdString() << ": empty picture";
    }
    const int colours = distinctColours(image, MinScreenshotColours);
    if (colours < MinScreenshotColours) {
        return ::testing::AssertionFailure() << name.toStdString() << ": blank picture, " << colours << " colour(s)";
    }
    const QString path = screenshotPath(name);
    if (!image.save(path)) {
        return ::testing::AssertionFailure() << "cannot save " << path.toStdString();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult saveScreenshot(const QPixmap& pixmap, const QString& name)
{
    return saveScreenshot(pixmap.toImage(), name);
}

::testing::AssertionResult saveScreenshot(QWidget& widget, const QString& name)
{
    // grab() paints the widget into a pixmap itself, so it need not be visible on a screen.
    return saveScreenshot(widget.grab(), name);
}

} // namespace vz::test
