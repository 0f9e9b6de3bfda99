/*
 * Runs four pictures through saveScreenshot and checks that its answer and the file on disk agree,
 * so a refusal that still writes a file fails as surely as a wrong answer.
 */
#include "common/gui/Screenshot.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vz {
namespace {

// A blank or nearly blank picture is refused and not saved; one with text
// is saved in the run's own folder.
TEST(ScreenshotTest, RefusesBlankPicturesAndSavesPaintedOnes)
{
    QImage blank(120, 40, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QImage framed = blank;
    // A one-pixel outline reaches one pixel past the given width and height, so the rectangle is
    // cut to 119 by 39 to keep its right and bottom edges inside the 120 by 40 image.
    QPainter(&framed).drawRect(framed.rect().adjusted(0, 0, -1, -1));
    QImage painted = blank;
    {
        // The enclosing block ends this painter before the image is copied into the table.
        QPainter painter(&painted);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::darkBlue);
        painter.drawText(painted.rect(), Qt::AlignCenter, QStringLiteral("Ažuriranje"));
        painter.setBrush(Qt::red);
        painter.drawEllipse(QPointF(10, 20), 7.5, 7.5);
    }
    const struct {
        const char* name;
        QImage image;
        bool accepted;
    } cases[] = {
        {"vz-test-empty", QImage(), false},
        {"vz-test-blank", blank, false},
        {"vz-test-framed", framed, false},
        {"vz-test-painted", painted, true},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(bool(test::saveScreenshot(c.image, name)), c.accepted) << c.name;
        EXPECT_EQ(QFileInfo::exists(test::screenshotPath(name)), c.accepted) << c.name;
    }
    EXPECT_NE(QDir(test::screenshotFolder()), QDir(QDir::tempPath())) << "a folder of this run, not the shared one";
}

} // namespace
} // namespace vz
