// Creates a demo installation: an embedded CONFIG database, module program
// files with version resources, the stand-in database and report programs, a
// documents folder, the installation file of the program, and the folder the
// demo's update server offers (a newer module, a ZIP package with documents,
// and a newer version of the updater itself, whose file the demo script adds;
// the script also adds the patch of the newer module).
// Usage: vazazezaduz-demo-setup <demo folder> <update server address>
//            <database updater stand-in> <report program stand-in>
#include "config/DM.h"
#include "dbsetup/FbDatabaseCreator.h"
#include "pebuilder/PackageNote.h"
#include "pebuilder/PeBuilder.h"
#include "pebuilder/ZipBuilder.h"
#include "support/RegionalSettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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

void copyProgram(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        throw std::runtime_error("cannot copy " + source.toStdString());
    }
}

struct Module {
    int id;
    QString file;
    vz::pe::VersionParts version;
};

// The body of a program file, the same at every run: a few MB, so that a
// patch between two releases is visibly smaller than the file.
QByteArray programBody(quint64 seed, qsizetype size)
{
    QByteArray body(size, Qt::Uninitialized);
    quint64 state = seed;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        body[i] = (i / 4096) % 2 == 0 ? static_cast<char>(state >> 56)
                                      : "MERKANTOR faktura kalkulacija "[(state >> 59) % 30];
    }
    return body;
}

// A new release changes the body in a few places.
QByteArray changedBody(QByteArray body)
{
    for (int place = 1; place <= 4; ++place) {
        body.replace(body.size() / 5 * place, 2048, programBody(quint64(place) * 7919, 2048));
    }
    return body;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 5) {
        std::fprintf(stderr,
            "usage: vazazezaduz-demo-setup <demo folder> <update server address> "
            "<database updater stand-in> <report program stand-in>\n");
        return 2;
    }
    const QDir demo(QFileInfo(args[1]).absoluteFilePath());
    const QString server = args[2];
    const QString updateLocation = server + QStringLiteral("/update/update.txt");
    try {
        const QString databasePath = demo.filePath(QStringLiteral("config.fdb"));
        QFile::remove(databasePath);
        const vz::ConnectionSettings settings {QString(), databasePath, QStringLiteral("SYSDBA"), QString()};
        vz::createConfigDatabase(settings, readSchema());

        const QString documents = demo.filePath(QStringLiteral("Dokumenti"));
        QDir().mkpath(documents);
        const QList<Module> modules {
            {1, demo.filePath(QStringLiteral("Programi/Merkantor/Merkantor.exe")), {4, 2, 0, 118}},
            {2, demo.filePath(QStringLiteral("Programi/Kelvara/Kelvara.exe")), {2, 0, 3, 41}},
        };
        // Merkantor is offered as a patch against its installed file; the body follows the version resource.
        const QByteArray merkantorBody = programBody(118, 4 << 20);
        for (const Module& module : modules) {
            vz::pe::PeOptions options;
            options.fileVersion = module.version;
            writeFile(module.file, vz::pe::buildPe(options) + (module.id == 1 ? merkantorBody : QByteArray()));
        }
        const QString updater = demo.filePath(QStringLiteral("Programi/Zovarir/Zovarir"));
        const QString listograf = demo.filePath(QStringLiteral("Programi/Listograf/Listograf"));
        copyProgram(args[3], updater);
        copyProgram(args[4], listograf);
        // The stand-ins take a moment, so the stages can be watched.
        writeFile(demo.filePath(QStringLiteral("Programi/Zovarir/standin.ini")), "code=0\ndelayMs=1500\n");
        writeFile(demo.filePath(QStringLiteral("Programi/Listograf/standin.ini")), "code=0\ndelayMs=1500\n");
        const QString program = demo.filePath(QStringLiteral("program/vazazezaduz"));

        // What the update server offers.
        vz::pe::PeOptions newMerkantor;
        newMerkantor.fileVersion = {4, 2, 0, 119};
        const QByteArray merkantor = vz::pe::buildPe(newMerkantor) + changedBody(merkantorBody);
        writeFile(demo.filePath(QStringLiteral("server/files/Merkantor.exe")), merkantor);
        const QByteArray package = vz::zip::buildZip({{QStringLiteral("Izvestaji/FAKTURA.lst"),
                                                          QByteArray("Faktura, izdanje 1.0.0.13\r\n")},
            {QStringLiteral("Izvestaji/KARTICA_ROBE.lst"), QByteArray("Kartica robe, izdanje 1.0.0.13\r\n")},
            {QStringLiteral("Skripte/1.0.0.13.sql"), QByteArray("ALTER TABLE ROBA ADD NAPOMENA VARCHAR(200);\r\n")}});
        writeFile(demo.filePath(QStringLiteral("server/files/baza.zip")), package);
        // The installed VazaZezaduz is marked 1.0.0.3, the offered one 1.0.0.4 (the demo script adds the notes).
        writeFile(demo.filePath(QStringLiteral("work/package-note-installed.bin")), vz::elf::packageNote("1.0.0.3"));
        writeFile(demo.filePath(QStringLiteral("work/package-note.bin")), vz::elf::packageNote("1.0.0.4"));
        // Dates in the description file are read with the machine's regional settings.
        // The publication is signed, so every section carries its file's digest and size;
        // the last one, of the updater itself, gets it from the demo script once
        // that file is made.
        const QByteArray offered = vz::RegionalSettings::fromSystem().formatDate(QDate(2026, 12, 10)).toUtf8();
        const auto section = [&](const char* id, const char* version, const char* file, const QByteArray* content) {
            QByteArray text = QByteArray("[") + id + "]\r\nVer=" + version + "\r\nDatVer=" + offered
                + "\r\nURL=" + server.toUtf8() + "/files/" + file + "\r\n";
            if (content) {
                text += "SHA256=" + QCryptographicHash::hash(*content, QCryptographicHash::Sha256).toHex()
                    + "\r\nSize=" + QByteArray::number(content->size()) + "\r\n";
            }
            return text;
        };
        const QByteArray description = "; Demo: a newer Merkantor, a documents package and a newer VazaZezaduz\r\n"
            + section("1", "4.2.0.119", "Merkantor.exe", &merkantor) + section("99", "1.0.0.13", "baza.zip", &package)
            + section("51", "1.0.0.4", "vazazezaduz.new", nullptr);
        writeFile(demo.filePath(QStringLiteral("server/update/update.txt")), description);

        vz::TDM1 dm(settings);
        dm.openConfig();
        const auto exec = [&dm](const QString& sql, const QVariantMap& params) { dm.executeWrite(sql, params); };
        const QString insertModule = QStringLiteral(
            "INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) VALUES (:id, :fajl, :verzija, :datum, 1)");
        for (const Module& module : modules) {
            exec(insertModule,
                {{QStringLiteral("id"), module.id}, {QStringLiteral("fajl"), module.file},
                    {QStringLiteral("verzija"), QVariant()}, {QStringLiteral("datum"), QVariant()}});
        }
        for (const auto& [id, file] : QList<QPair<int, QString>> {{50, updater}, {14, listograf}, {51, program}}) {
            exec(insertModule,
                {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}, {QStringLiteral("verzija"), QVariant()},
                    {QStringLiteral("datum"), QVariant()}});
        }
        exec(insertModule,
            {{QStringLiteral("id"), 99}, {QStringLiteral("fajl"), documents},
                {QStringLiteral("verzija"), QStringLiteral("1.0.0.12")},
                {QStringLiteral("datum"), QDateTime(QDate(2026, 10, 1), QTime(9, 0))}});
        exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (1, :v, :d)"),
            {{QStringLiteral("v"), QStringLiteral("7.3.0.5")},
                {QStringLiteral("d"), QDateTime(QDate(2026, 10, 1), QTime(9, 0))}});
        const QString insertParameter = QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:n, :v)");
        exec(insertParameter,
            {{QStringLiteral("n"), QStringLiteral("autoupd_file_url")}, {QStringLiteral("v"), updateLocation}});
        exec(insertParameter,
            {{QStringLiteral("n"), QStringLiteral("custid")}, {QStringLiteral("v"), QStringLiteral("DEMO-001")}});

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
