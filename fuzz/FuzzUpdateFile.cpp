#include "FuzzSupport.h"

#include "config/DM.h"
#include "config/IniFile.h"
#include "config/Inventory.h"
#include "config/LoadedSettings.h"
#include "discovery/UpdateFileReader.h"
#include "support/UpdateOffer.h"
#include "support/WholeNumber.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace {

using namespace vz;

// The inventory asks CONFIG only about module 100: comparing dates, or
// versions with module 99 installed. The fuzzed installation has no 99 and
// dates are compared only for files without a section 100, so the data
// module is never used. It stays a union member whose lifetime never starts:
// binding a reference to it is allowed, touching it would not be, and no
// database is needed.
union UnusedDataModule {
    UnusedDataModule() { }
    ~UnusedDataModule() { }
    TDM1 dm;
};

struct Setup {
    QString file = vz::fuzz::workFolder(QStringLiteral("updatefile")) + QStringLiteral("/update.txt");
    RegionalSettings regional {QStringLiteral("d.M.yyyy"), QStringLiteral("HH:mm:ss")};
    UnusedDataModule unused;
    Inventory inventory {unused.dm, regional};
    TLocalProgInfoList installed;

    Setup()
    {
        const TDateTime longAgo = dateTimeFromQDateTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
        for (const qint32 id : {ModuleId::Listograf, ModuleId::DatabaseUpdater, ModuleId::Self, ModuleId::Fibs}) {
            installed.append({QStringLiteral("/opt/erp/modul%1").arg(id), id,
                StrToSimpleVersion(QStringLiteral("1.0.0.0")), longAgo});
        }
    }
};

bool isLowerHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

// Whether a section names the business database, whose date only CONFIG knows.
bool namesBusinessDatabase(const QByteArray& input)
{
    const QStringList sections = TIniFile::fromBytes(input).sections();
    return std::any_of(sections.begin(), sections.end(),
        [](const QString& name) { return parseWholeNumber(name) == ModuleId::BusinessDatabase; });
}

void readIn(const Setup& setup, qint32 checkType)
{
    using vz::fuzz::check;
    UpdateOffer state;
    LoadedSettings settings;
    settings.CheckType = checkType;
    state.LocalProgInfoList = setup.installed;
    UpdateFileReader reader(state, settings, setup.inventory, setup.regional);
    const bool read = reader.ParseUpdateFile(setup.file);
    check(read == reader.lastError().isEmpty(), "a failed reading says why, a whole one says nothing");
    check(state.ImaNovaVerzija == !state.UpdProgInfoList.empty(), "a new version is flagged with its record");
    for (const auto& info : state.UpdProgInfoList) {
        check(HasLocalModule(state.LocalProgInfoList, info->Modul), "only installed modules are offered");
        check(checkType == 0 ? IsOlderVersion(info->OldVersion, info->Version) : IsLaterDate(info->OldDate, info->Date),
            "an offer is newer than what is installed");
        check(info->sha256.isEmpty() || (info->sha256.size() == 64 && isLowerHex(info->sha256)),
            "a digest is 64 lower-case hex digits");
    }
    const bool selfOffered = std::any_of(state.UpdProgInfoList.begin(), state.UpdProgInfoList.end(),
        [](const auto& info) { return info->Modul == ModuleId::Self; });
    check(state.NewVazaZezaduz == selfOffered, "the program's own update is flagged with its record");
}

} // namespace

// Versions compared always; dates too when the file has no section 100.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vz::fuzz::check;
    static Setup setup;
    const QByteArray input = vz::fuzz::bytes(data, size);
    {
        QFile file(setup.file);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size(),
            "the input is written");
    }
    readIn(setup, 0);
    if (!namesBusinessDatabase(input)) {
        readIn(setup, 1);
    }
    return 0;
}
