// Creates the CONFIG database an installation file names, with the tables the
// program needs and its rows, through the program's own connection and write
// path (the installation file and password file as the program reads them).
// Usage: vazazezaduz-config-setup [--create] --url <update description URL>
//            --custid <customer id> [--module <id>=<program file>]...
// With --create the database is made first (a file path as Database, through
// the server or the embedded engine); without it the tables must exist.
// The modules 50 (database updater), 14 (Listograf) and 51 (VazaZezaduz) are
// rows like any other; 99 names the documents folder.
#include "config/DM.h"
#include "config/InstallSettings.h"
#include "config/firebird/FbErrorText.h"
#include "dbsetup/FbDatabaseCreator.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
        "Upotreba: vazazezaduz-config-setup [--create] --url ADRESA --custid OZNAKA "
        "[--module ID=FAJL]...\n");
    return 2;
}

QString readSchema()
{
    QFile file(QStringLiteral(VZ_SCHEMA_FILE));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("šema " VZ_SCHEMA_FILE " ne može da se pročita");
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool create = false;
    QString url;
    QString customer;
    QList<QPair<int, QString>> modules;
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--create")) {
            create = true;
        } else if (argument == QLatin1String("--url") && hasValue) {
            url = arguments.at(++i);
        } else if (argument == QLatin1String("--custid") && hasValue) {
            customer = arguments.at(++i);
        } else if (argument == QLatin1String("--module") && hasValue) {
            const QString value = arguments.at(++i);
            bool ok = false;
            const int id = value.section(QLatin1Char('='), 0, 0).toInt(&ok);
            const QString file = value.section(QLatin1Char('='), 1);
            if (!ok || file.isEmpty()) {
                return usage();
            }
            modules.append({id, file});
        } else {
            return usage();
        }
    }
    if (url.isEmpty() || customer.isEmpty()) {
        return usage();
    }
    try {
        const vz::InstallSettings install = vz::InstallSettings::load(QCoreApplication::applicationDirPath());
        const vz::ConnectionSettings settings = install.connectionSettings();
        if (create) {
            vz::createConfigDatabase(settings, readSchema());
        }
        vz::TDM1 dm(settings);
        dm.openConfig();
        const auto exec = [&dm](const QString& sql, const QVariantMap& params) { dm.executeWrite(sql, params); };
        const QString insertParameter = QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:n, :v)");
        exec(insertParameter, {{QStringLiteral("n"), QStringLiteral("autoupd_file_url")}, {QStringLiteral("v"), url}});
        exec(insertParameter, {{QStringLiteral("n"), QStringLiteral("custid")}, {QStringLiteral("v"), customer}});
        for (const auto& [id, file] : modules) {
            exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) "
                                "VALUES (:id, :fajl, NULL, NULL, 1)"),
                {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}});
        }
        std::printf("CONFIG baza '%s' je spremna: %lld modula.\n", qPrintable(settings.database),
            static_cast<long long>(modules.size()));
        return 0;
    } catch (const vz::FbError& error) {
        std::fprintf(stderr, "vazazezaduz-config-setup: %s\n", qPrintable(vz::fbErrorText(error)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vazazezaduz-config-setup: %s\n", error.what());
    }
    return 1;
}
