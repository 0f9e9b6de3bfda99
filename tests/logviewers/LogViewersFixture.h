/*
 * Builds the widgets that LogViewers fills, lays them out on two pages and points the settings at
 * program paths inside a temporary folder. A test first puts log files into the folder with putLog
 * or putUpdaterLogFromData, then calls a Show method of viewers and reads the labels, the grid or
 * the memo. No log folder exists at first; it is made when the first log is put there.
 */
#pragma once

#include "app/logviewers/LogViewers.h"
#include "app/logviewers/UpdaterLogGrid.h"
#include "common/TestHelpers.h"
#include "common/gui/Screenshot.h"
#include "config/LoadedSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {

// The end page's updater and Listograf pages and the Start page's info image,
// built as the main window builds them, with the two programs in a temp folder.
class LogViewersFixture : public ::testing::Test {
protected:
    static constexpr int PageWidth = 476;
    static constexpr int PageHeight = 432;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        state.UpdaterPath = folder.filePath(QStringLiteral("Programi/Zovarir/Zovarir.exe"));
        state.ListografPath = folder.filePath(QStringLiteral("Programi/Listograf/Listograf.exe"));
        updaterLogFolder = folder.filePath(QStringLiteral("Programi/Zovarir/Log"));
        listografLogFolder = folder.filePath(QStringLiteral("Programi/Listograf/Logs"));

        // For a page of 476 by 432 this is 468 by 384 at (4, 44), which leaves 4 px at the sides
        // and the bottom and starts just below the path label.
        const QRect content(4, 44, PageWidth - 8, PageHeight - 48);
        updaterPage.resize(PageWidth, PageHeight);
        lblUpdaterLogFile = new QLabel(&updaterPage);
        lblUpdaterLogFile->setGeometry(4, 26, PageWidth - 8, 16);
        updaterLogArea = new QWidget(&updaterPage);
        updaterLogArea->setGeometry(content);
        (new QVBoxLayout(updaterLogArea))->setContentsMargins(0, 0, 0, 0);
        Label1 = new QLabel(QStringLiteral("< Nema podataka za prikaz >"), &updaterPage);
        Label1->setGeometry(content);
        Label1->setAlignment(Qt::AlignCenter);
        // Hidden explicitly, as showing the page would otherwise show this label too.
        Label1->hide();

        listografPage.resize(PageWidth, PageHeight);
        lblListografLogFile = new QLabel(&listografPage);
        lblListografLogFile->setGeometry(4, 26, PageWidth - 8, 16);
        Memo1 = new QPlainTextEdit(&listografPage);
        Memo1->setGeometry(content);
        Memo1->setReadOnly(true);

        viewers = std::make_unique<LogViewers>(
            state, LogViewerWidgets {updaterLogArea, lblUpdaterLogFile, Label1, lblListografLogFile, Memo1});
        grid = viewers->asgUpdaterLog();
        // A child counts as visible only when its page is shown, and the tests ask Label1 for
        // isVisible().
        updaterPage.show();
        listografPage.show();
    }

    // Writes a log file with its modification time (7.3.2013, local time).
    static QString putLog(
        const QString& logFolder, const QString& name, const QByteArray& content, QTime modified = QTime(10, 0, 0))
    {
        QDir().mkpath(logFolder);
        const QString path = QDir(logFolder).filePath(name);
        writeFile(path, content);
        // The time is set after the content, since writing would stamp the present time again.
        // ReadWrite opens the file without emptying it, which WriteOnly would do.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.setFileTime(QDateTime(QDate(2013, 3, 7), modified), QFileDevice::FileModificationTime));
        return path;
    }

    // The data file's name gets a prefix: "binary.txt" is stored as "Zovarir_binary.txt". Logs put
    // without a time share 10:00, so a test that depends on which is newest has to pass different
    // times.
    QString putUpdaterLogFromData(const QString& dataFile, QTime modified = QTime(10, 0, 0))
    {
        return putLog(updaterLogFolder, QStringLiteral("Zovarir_") + dataFile,
            readAll(testDataPath(QStringLiteral("logviewers/") + dataFile)), modified);
    }

    // The X's are replaced by random characters, which gives each test a folder of its own. As the
    // first member it is removed last.
    QTemporaryDir folder {QDir::tempPath() + QStringLiteral("/vzviewers_XXXXXX")};
    QString updaterLogFolder;
    QString listografLogFolder;
    LoadedSettings state;
    QWidget updaterPage;
    QWidget listografPage;
    QLabel* lblUpdaterLogFile = nullptr;
    QWidget* updaterLogArea = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblListografLogFile = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    // Made at the end of SetUp, once the widgets exist, and destroyed before the pages and the
    // settings, which are declared above it.
    std::unique_ptr<LogViewers> viewers;
    // Not owned here; taken from viewers in SetUp.
    UpdaterLogGrid* grid = nullptr;
};

} // namespace vz::test
