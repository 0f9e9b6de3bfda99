#pragma once

#include "TestRunPlatform.h"
#include "app/TfrmVazaZezaduz.h"
#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "common/gui/FakeTrayIcon.h"
#include "common/http/TestHttpServer.h"
#include "config/DM.h"
#include "platform/QSettingsStore.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {

// A web server serving the update folder on 127.0.0.1 and taking the reports.
class UpdateServer {
public:
    virtual ~UpdateServer() = default;
    virtual bool started() const = 0;
    virtual QString url(const QString& path) const = 0;
    // Each report received: "<txt>\t<mid>\t<ok|bad-mid>".
    virtual QStringList reports() const = 0;
    // The texts of the reports, without the customer id.
    QStringList reportTexts() const;

protected:
    UpdateServer() = default;
    UpdateServer(const UpdateServer&) = default;
    UpdateServer& operator=(const UpdateServer&) = default;
};

// Our own update server as a process, serving a folder on 127.0.0.1.
class UpdateServerProcess final : public UpdateServer {
public:
    explicit UpdateServerProcess(const QString& root, const QString& workFolder);
    ~UpdateServerProcess() override;
    UpdateServerProcess(const UpdateServerProcess&) = delete;
    UpdateServerProcess& operator=(const UpdateServerProcess&) = delete;

    bool started() const override { return m_port > 0; }
    QString url(const QString& path) const override;
    QStringList reports() const override;

private:
    QProcess m_process;
    QString m_reportsFile;
    int m_port = 0;
};

// A server in this process (cpp-httplib on its own thread) whose answers a
// test shapes path by path: the description is read from the server folder
// at every request, everything else is set on `http`.
class InProcessUpdateServer final : public UpdateServer {
public:
    explicit InProcessUpdateServer(QString root);
    bool started() const override;
    QString url(const QString& path) const override;
    QStringList reports() const override;

    TestHttpServer http;

private:
    QString m_root;
};

// A whole installation in a folder of its own: a CONFIG database on the
// server, installed programs, the stand-in database and report programs, a
// documents folder, and the update server with what it offers.
class E2eFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // The server the installation fetches from; our own by default.
    virtual std::unique_ptr<UpdateServer> makeServer(const QString& root, const QString& workFolder);
    void TearDown() override;

    // A PE program file with the version; its modification time is fixed.
    void writeProgram(const QString& path, quint16 a, quint16 b, quint16 c, quint16 d) const;
    void addModule(int id, const QString& file, const QVariant& version = {}) const;
    // Puts a file on the server below "files/" and gives its address.
    QString serve(const QString& name, const QByteArray& content) const;
    void offer(const QByteArray& description) const;

    TfrmVazaZezaduz& start(const QStringList& arguments);
    QString scalar(const QString& sql) const;
    QStringList logLines() const; // the run log file, Windows-1250, split at CR LF

    QTemporaryDir root {QDir::tempPath() + QStringLiteral("/vze2e_XXXXXX")};
    QString programFolder;
    QString documents;
    QString updater;
    QString listograf;
    QString serverRoot;
    QString socketName;
    std::unique_ptr<UpdateServer> server;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    RecordingMessageBoxes messages;
    TestRunPlatform platform;
    std::unique_ptr<TfrmVazaZezaduz> window;
    FakeTrayIcon* tray = nullptr; // the window's, on a desktop with a tray
};

} // namespace vz::test
