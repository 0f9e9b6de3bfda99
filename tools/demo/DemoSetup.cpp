// Creates a demo installation: an embedded CONFIG database, module program
// files with version resources, a documents folder and the installation file
// of the program. Usage: vazazezaduz-demo-setup <demo folder> <update location>
#include "config/firebird/FbDatabaseCreator.h"
#include "config/firebird/FbConnection.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"
#include "pebuilder/PeBuilder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QString readSchema()
{
    QFile file(QStringLiteral(VZ_SCHEMA_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the schema file " VZ_SCHEMA_FILE);
    }
    return QString::fromUtf8(file.readAll());
}

struct Module {
    int id;
    QString file;
    vz::pe::VersionParts version;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vazazezaduz-demo-setup <demo folder> <update location>\n");
        return 2;
    }
    const QDir demo(QFileInfo(args[1]).absoluteFilePath());
    const QString updateLocation = args[2];
    try {
        const QString databasePath = demo.filePath(QStringLiteral("config.fdb"));
        QFile::remove(databasePath);
        const vz::ConnectionSettings settings{QString(), databasePath, QStringLiteral("SYSDBA"), QString()};
        vz::createConfigDatabase(settings, readSchema());

        const QString documents = demo.filePath(QStringLiteral("Dokumenti"));
        QDir().mkpath(documents);
        const QList<Module> modules{
            {1, demo.filePath(QStringLiteral("Programi/Merkantor/Merkantor.exe")), {4, 2, 0, 118}},
            {2, demo.filePath(QStringLiteral("Programi/Kelvara/Kelvara.exe")), {2, 0, 3, 41}},
        };
        for (const Module& module : modules) {
            vz::pe::PeOptions options;
            options.fileVersion = module.version;
            writeFile(module.file, vz::pe::buildPe(options));
        }

        vz::FbConnection connection;
        connection.setSettings(settings);
        connection.open();
        vz::FbTransaction transaction(connection);
        vz::FbStatement statement(connection, transaction);
        const auto exec = [&statement](const QString& sql, const QVariantMap& params) {
            statement.close();
            statement.setSql(sql);
            for (auto it = params.cbegin(); it != params.cend(); ++it) {
                statement.setParam(it.key(), it.value());
            }
            statement.execute();
        };
        const QString insertModule =
            QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) VALUES (:id, :fajl, :verzija, :datum, 1)");
        for (const Module& module : modules) {
            exec(insertModule, {{QStringLiteral("id"), module.id}, {QStringLiteral("fajl"), module.file},
                                {QStringLiteral("verzija"), QVariant()}, {QStringLiteral("datum"), QVariant()}});
        }
        exec(insertModule, {{QStringLiteral("id"), 99}, {QStringLiteral("fajl"), documents},
                            {QStringLiteral("verzija"), QStringLiteral("1.0.0.12")},
                            {QStringLiteral("datum"), QDateTime(QDate(2026, 10, 1), QTime(9, 0))}});
        exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (1, :v, :d)"),
             {{QStringLiteral("v"), QStringLiteral("7.3.0.5")}, {QStringLiteral("d"), QDateTime(QDate(2026, 10, 1), QTime(9, 0))}});
        const QString insertParameter = QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:n, :v)");
        exec(insertParameter, {{QStringLiteral("n"), QStringLiteral("autoupd_file_url")}, {QStringLiteral("v"), updateLocation}});
        exec(insertParameter, {{QStringLiteral("n"), QStringLiteral("custid")}, {QStringLiteral("v"), QStringLiteral("DEMO-001")}});
        statement.close();
        transaction.commit();
        connection.close();

        QByteArray conf;
        QTextStream out(&conf);
        out << "; Demo installation: the CONFIG database is opened by the embedded engine.\n"
            << "[Database]\nServer=\nDatabase=" << databasePath << "\nUser=SYSDBA\n\n"
            << "[Network]\nPingHosts=127.0.0.1\n";
        out.flush();
        writeFile(demo.filePath(QStringLiteral("program/vazazezaduz.conf")), conf);
        std::printf("Demo installation ready in %s\n", qPrintable(demo.absolutePath()));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "demo setup failed: %s\n", error.what());
        return 1;
    }
}
