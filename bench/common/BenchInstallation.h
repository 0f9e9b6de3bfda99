#pragma once

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the benchmarks that run the real program share: a demo installation on
// an embedded CONFIG database, and child processes ended when they go.
namespace vz::bench {

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& content);

// The installation the program runs on: embedded CONFIG database, two modules,
// the installation file beside `program` with 127.0.0.1 as the only ping host.
void prepareInstallation(const QDir& work, const QString& updateLocation, const QString& schemaFile);

// The folders and the environment a started program gets: its own settings,
// run-time and Firebird lock folders below `work`.
QProcessEnvironment programEnvironment(const QDir& work);

// A child process that is ended (SIGTERM, then SIGKILL) when the object goes.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& outputFile);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void end();

private:
    QProcess m_process;
};

// An X server of its own (Xvfb, no TCP) for as long as the object lives; its
// display number is read from the server itself. Throws when Xvfb is missing
// or does not start.
class XvfbDisplay {
public:
    XvfbDisplay(const QProcessEnvironment& environment, const QDir& work);

    // ":<n>", for DISPLAY.
    const QString& name() const { return m_name; }

private:
    QString m_name;
    Child m_server;
};

} // namespace vz::bench
