/*
 * Turns an INI update description into offers in the UpdateOffer state. ParseUpdateFile reads the
 * file within a size bound and passes the bytes to parseUpdateData, which gives each section to
 * readSection. There a section is checked, compared with what is installed, put through the
 * rollout share and appended to the offer list. Failures have two weights: UpdateFileError ends
 * the whole reading with false, while SectionSkippedError costs one section, or just its notes or
 * patch, and leaves a message in m_skipped.
 */
#include "discovery/UpdateFileReader.h"

#include "discovery/UpdateFileSize.h"
#include "support/Rollout.h"
#include "support/WholeNumber.h"

#include "config/IniFile.h"
#include "config/Inventory.h"
#include "config/LoadedSettings.h"
#include "support/UpdateOffer.h"

#include <QFile>
#include <QFileInfo>

#include "platform/Error.h"
#include <limits>
#include <memory>
#include <optional>

namespace vz {

namespace {

constexpr QLatin1StringView VerKey("Ver");
constexpr QLatin1StringView DatVerKey("DatVer");
constexpr QLatin1StringView UrlKey("URL");
constexpr QLatin1StringView Sha256Key("SHA256");
constexpr QLatin1StringView SizeKey("Size");
constexpr QLatin1StringView RolloutKey("Rollout");
// The three Delta names are prefixes: deltaOffer appends the installed version's text, so one
// section can carry patches from several older versions.
constexpr QLatin1StringView DeltaKey("Delta.");
constexpr QLatin1StringView DeltaSha256Key("DeltaSHA256.");
constexpr QLatin1StringView DeltaSizeKey("DeltaSize.");
constexpr QLatin1StringView NotesKey("Notes");
constexpr QLatin1StringView NotesUrlKey("NotesURL");
constexpr QLatin1StringView NotesSha256Key("NotesSHA256");

constexpr qsizetype Sha256HexLength = 64;

// The reading's own failure; ParseUpdateFile turns every failure into false.
class UpdateFileError : public Error {
public:
    using Error::Error;
};

// Both databases share one slot in SelectUpdate, and neither is offered a patch.
bool isDatabase(qint32 id)
{
    return id == ModuleId::ConfigDatabase || id == ModuleId::BusinessDatabase;
}

// Empty stays empty (no digest offered); anything else must be 64 hex digits.
QString sha256Digest(const QString& value, const QString& key = Sha256Key)
{
    if (value.isEmpty()) {
        return {};
    }
    bool hex = value.size() == Sha256HexLength;
    for (qsizetype i = 0; hex && i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }
    if (!hex) {
        throw UpdateFileError(QStringLiteral("%1: '%2' nije ispravan SHA256 zapis.").arg(key, value));
    }
    // Lower case gives one spelling to a digest that may be written in either case.
    return value.toLower();
}

// Empty stays -1 (no limit offered); anything else must be a whole number of bytes.
qint64 sizeLimit(const QString& value, const QString& key = SizeKey)
{
    if (value.isEmpty()) {
        return -1;
    }
    // Eighteen digits at most keeps toLongLong from overflowing: the largest value let through,
    // 999999999999999999, is below the qint64 limit of about 9.22e18. Signs and spaces are refused
    // too, so a negative size cannot be mistaken for the -1 that means none was given.
    bool digits = value.size() <= 18;
    for (qsizetype i = 0; digits && i < value.size(); ++i) {
        digits = value[i] >= u'0' && value[i] <= u'9';
    }
    if (!digits) {
        throw UpdateFileError(QStringLiteral("%1: '%2' nije ispravna veličina u bajtovima.").arg(key, value));
    }
    return value.toLongLong();
}

// The reading's own refusal of one section; the others are still read.
class SectionSkippedError : public Error {
public:
    using Error::Error;
};

// The patch offered for the installed version, if any. A patch offer that
// cannot be used is refused on its own (SectionSkippedError): the full file stays.
std::optional<TDeltaOffer> deltaOffer(
    const TIniFile& ini, const QString& section, TSimpleVersion installed, const QString& fullDigest)
{
    // Patch keys are named after the version they start from, so without a known installed version
    // there is no key to look up.
    if (!IsVersionSet(installed)) {
        return std::nullopt;
    }
    const QString from = SimpleVersionToStr(installed);
    const QString urlKey = DeltaKey + from;
    TDeltaOffer offer;
    offer.URL = ini.readString(section, urlKey).trimmed();
    if (offer.URL.isEmpty()) {
        return std::nullopt;
    }
    offer.from = installed;
    const QString digestKey = DeltaSha256Key + from;
    const QString sizeKey = DeltaSizeKey + from;
    // The helpers throw UpdateFileError, which would end the whole reading. It is turned into
    // SectionSkippedError here so that a bad patch costs only the patch.
    try {
        // Only the full file's digest shows that the rebuilt file is the offered one.
        if (fullDigest.isEmpty()) {
            throw UpdateFileError(QStringLiteral("bez %1 celog fajla ne može da se proveri.").arg(Sha256Key));
        }
        offer.sha256 = sha256Digest(ini.readString(section, digestKey), digestKey);
        if (offer.sha256.isEmpty()) {
            throw UpdateFileError(QStringLiteral("nedostaje %1.").arg(digestKey));
        }
        // Unlike the digest, the patch size may be missing; it then stays -1.
        offer.size = sizeLimit(ini.readString(section, sizeKey), sizeKey);
    } catch (const UpdateFileError& error) {
        throw SectionSkippedError(QStringLiteral("zakrpa %1 nije prihvaćena, modul se preuzima ceo: %2")
                                      .arg(urlKey, QString::fromUtf8(error.what())));
    }
    return offer;
}

// The release notes file a section names, with its digest. A notes file that
// cannot be checked is refused on its own (SectionSkippedError): the module and
// its short Notes text stay.
void notesFile(const TIniFile& ini, const QString& section, bool signedFile, TUpdateInfo& info)
{
    const QString url = ini.readString(section, NotesUrlKey).trimmed();
    if (url.isEmpty()) {
        return;
    }
    try {
        const QString digest = sha256Digest(ini.readString(section, NotesSha256Key), NotesSha256Key);
        // An unsigned description may name notes without a digest; notesSha256 is then empty.
        if (signedFile && digest.isEmpty()) {
            throw UpdateFileError(QStringLiteral("potpisan opis mora da navede i %1.").arg(NotesSha256Key));
        }
        // Both fields are set only after the checks have passed, so refused notes leave no address
        // in the offer.
        info.notesUrl = url;
        info.notesSha256 = digest;
    } catch (const UpdateFileError& error) {
        throw SectionSkippedError(QStringLiteral("beleške o izmenama %1 nisu prihvaćene: %2")
                                      .arg(NotesUrlKey, QString::fromUtf8(error.what())));
    }
}

} // namespace

UpdateFileReader::UpdateFileReader(
    UpdateOffer& state, const LoadedSettings& settings, const Inventory& inventory, const RegionalSettings& regional)
    : m_state(state)
    , m_settings(settings)
    , m_inventory(inventory)
    , m_regional(regional)
{
}

// Puts the reason for a false result in m_error. The messages are cleared here as well as in
// parseUpdateData, because the early returns never get that far.
bool UpdateFileReader::ParseUpdateFile(const QString& fileName)
{
    m_error.clear();
    m_skipped.clear();
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.isFile()) {
        m_error = QStringLiteral("Fajl sa podacima za ažuriranje ne postoji.");
        return false;
    }
    if (info.size() > MaxUpdateFileBytes) {
        m_error = UpdateFileTooLargeError(info.size()).message();
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Ne mogu da pročitam fajl '%1': %2").arg(fileName, file.errorString());
        return false;
    }
    // Read with a bound: the file may have grown since it was looked at.
    const QByteArray bytes = file.read(MaxUpdateFileBytes + 1);
    // The one extra byte asked for tells a file of exactly MaxUpdateFileBytes, which is accepted,
    // from a longer one. The full length is not known at this point, hence the -1.
    if (bytes.size() > MaxUpdateFileBytes) {
        m_error = UpdateFileTooLargeError(-1).message();
        return false;
    }
    return parseUpdateData(bytes);
}

bool UpdateFileReader::parseUpdateData(const QByteArray& bytes)
{
    // The database slot belongs to one description, so it is freed before each reading.
    m_databaseTaken = false;
    m_error.clear();
    m_skipped.clear();
    m_heldBack.clear();
    QString section;
    try {
        if (bytes.size() > MaxUpdateFileBytes) {
            throw UpdateFileTooLargeError(bytes.size());
        }
        const TIniFile ini = TIniFile::fromBytes(bytes);
        const QStringList sections = ini.sections();
        for (const QString& name : sections) {
            // Kept outside the loop for the handlers below, which name the section that failed. It
            // is still empty while the size is checked and the INI text is parsed, so those errors
            // are reported without a section.
            section = name;
            try {
                readSection(ini, name);
            } catch (const SectionSkippedError& skipped) {
                m_skipped
                    << QStringLiteral("Sekcija [%1] nije prihvaćena: %2").arg(name, QString::fromUtf8(skipped.what()));
            }
        }
        return true;
    } catch (const std::exception& error) {
        const QString reason = QString::fromUtf8(error.what());
        m_error = section.isEmpty() ? reason : QStringLiteral("Sekcija [%1]: %2").arg(section, reason);
    } catch (...) {
        m_error = QStringLiteral("Sekcija [%1]: nepoznata greška.").arg(section);
    }
    return false;
}

void UpdateFileReader::readSection(const TIniFile& ini, const QString& section)
{
    // A section name must be the module's whole number; any other name fails the whole
    // description, not just its own section.
    const std::optional<qint32> id = parseWholeNumber(section);
    if (!id) {
        throw UpdateFileError(QStringLiteral("'%1' nije oznaka modula.").arg(section));
    }
    const QString versionText = ini.readString(section, VerKey);
    TSimpleVersion offered;
    try {
        // The parser's own exception is replaced by one that shows the key and the text found
        // there.
        offered = StrToSimpleVersion(versionText);
    } catch (const std::exception&) {
        throw UpdateFileError(QStringLiteral("%1: '%2' nije ispravna verzija.").arg(VerKey, versionText));
    }
    const QString dateText = ini.readString(section, DatVerKey);
    const std::optional<QDateTime> offeredDate = m_regional.parseDateTime(dateText);
    if (!offeredDate) {
        throw UpdateFileError(QStringLiteral("%1: '%2' nije ispravan datum.").arg(DatVerKey, dateText));
    }

    TSimpleVersion installedVersion;
    TDateTime installedDate = NoDate;
    const TDateTime date = dateTimeFromQDateTime(*offeredDate);
    // SelectUpdate sets these flags before the digest, size and rollout checks have run, so the
    // earlier values are kept for putting back. For example, if a signed database section lacks
    // its digest, the slot is free again and a later database section can still be taken.
    const bool wasNewSelf = m_state.NewVazaZezaduz;
    const bool wasDatabaseTaken = m_databaseTaken;
    // Sections that are not newer end here, before their digest, size and rollout are looked at,
    // so a mistake in those keys is not reported for them.
    if (!SelectUpdate(*id, offered, date, installedVersion, installedDate)) {
        return;
    }
    QString digest;
    qint64 size = -1;
    try {
        // A malformed digest or size throws UpdateFileError and fails the whole description,
        // whereas one missing from a signed description only skips the section.
        digest = sha256Digest(ini.readString(section, Sha256Key));
        size = sizeLimit(ini.readString(section, SizeKey));
        if (m_signed && digest.isEmpty()) {
            throw SectionSkippedError(
                QStringLiteral("potpisan opis ažuriranja mora za svaki modul da navede %1.").arg(Sha256Key));
        }
        // Without it nothing bounds what a signed section's address may stream.
        if (m_signed && size < 0) {
            throw SectionSkippedError(
                QStringLiteral("potpisan opis ažuriranja mora za svaki modul da navede %1.").arg(SizeKey));
        }
        // Being held back is not an error: the flags are restored as for a refusal, but the
        // message goes to m_heldBack and the section ends normally.
        if (!inRollout(ini, section, *id, offered)) {
            m_state.NewVazaZezaduz = wasNewSelf;
            m_databaseTaken = wasDatabaseTaken;
            return;
        }
    } catch (...) {
        // A refused section leaves no trace of having been taken.
        m_state.NewVazaZezaduz = wasNewSelf;
        m_databaseTaken = wasDatabaseTaken;
        throw;
    }
    auto info = std::make_unique<TUpdateInfo>();
    info->Modul = *id;
    info->Version = offered;
    info->OldVersion = installedVersion;
    info->Date = date;
    info->OldDate = installedDate;
    info->URL = ini.readString(section, UrlKey);
    info->sha256 = digest;
    info->size = size;
    info->isSigned = m_signed;
    info->notes = ini.readString(section, NotesKey).trimmed();
    // The list takes ownership on the next line. The raw pointer stays valid because moving the
    // unique_ptr does not move the object, and the steps below use it to fill in notes and patch.
    m_state.aUpdProgInfo = info.get();
    m_state.UpdProgInfoList.push_back(std::move(info));
    m_state.ImaNovaVerzija = true;
    // The module is already offered at this point, so refused notes or a refused patch only add a
    // message. Letting the exception out would report the whole section as refused while its entry
    // stayed in the list.
    try {
        notesFile(ini, section, m_signed, *m_state.aUpdProgInfo);
    } catch (const SectionSkippedError& refused) {
        m_skipped << QStringLiteral("Sekcija [%1]: %2").arg(section, QString::fromUtf8(refused.what()));
    }
    // A package unpacks into a folder: there is no installed file to patch.
    if (!isDatabase(*id)) {
        try {
            m_state.aUpdProgInfo->delta = deltaOffer(ini, section, installedVersion, digest);
        } catch (const SectionSkippedError& refused) {
            m_skipped << QStringLiteral("Sekcija [%1]: %2").arg(section, QString::fromUtf8(refused.what()));
        }
    }
}

// Decides whether this installation belongs to the share a release is offered to. No Rollout key
// means everybody; a share that does not admit it leaves a message in m_heldBack and gives false.
bool UpdateFileReader::inRollout(const TIniFile& ini, const QString& section, qint32 id, TSimpleVersion offered)
{
    const QString value = ini.readString(section, RolloutKey);
    if (value.isEmpty()) {
        return true;
    }
    const std::optional<int> percent = Rollout::parsePercent(value);
    if (!percent) {
        // A share that cannot be read offers the release to nobody rather than to everybody.
        throw SectionSkippedError(QStringLiteral("%1: '%2' nije ceo broj od 0 do 100.").arg(RolloutKey, value));
    }
    // The bucket is worked out from the customer, the module and the offered version, so a new
    // version is judged by a bucket of its own.
    if (Rollout::offered(Rollout::bucket(m_customerId, id, offered), *percent)) {
        return true;
    }
    const QString version = SimpleVersionToStr(offered);
    // A share of 0 is worded as a stopped rollout, since waiting for a turn would be misleading
    // there.
    m_heldBack << (*percent == 0
            ? QStringLiteral("Sekcija [%1]: uvođenje verzije %2 je zaustavljeno (Rollout=0); verzija se ne nudi.")
                  .arg(section, version)
            : QStringLiteral("Sekcija [%1]: verzija %2 se uvodi postepeno (Rollout=%3) i ovoj instalaciji još "
                             "nije ponuđena.")
                  .arg(section, version)
                  .arg(*percent));
    return false;
}

// Both results start out unset and stay so when nothing can be compared, which SelectUpdate takes
// as no update. Modules other than the business database are answered from the local list already
// in the state.
void UpdateFileReader::lookUpInstalled(qint32 id, TSimpleVersion& version, TDateTime& date) const
{
    version = {};
    date = NoDate;
    if (id != ModuleId::BusinessDatabase) {
        version = GetLocalVersion(m_state.LocalProgInfoList, id);
        date = GetLocalFileDate(m_state.LocalProgInfoList, id);
        return;
    }
    // The business database is asked at this moment; comparing versions needs
    // the CONFIG database in the inventory.
    if (m_settings.CheckType == 0 && !HasLocalModule(m_state.LocalProgInfoList, ModuleId::ConfigDatabase)) {
        return;
    }
    version = m_inventory.GetDatabaseVersion(id);
    date = m_inventory.GetDatabaseDate(id);
}

// Tells whether the offer is newer than what is installed, and marks it as taken in the state. A
// caller that later drops the section must put NewVazaZezaduz and m_databaseTaken back itself.
bool UpdateFileReader::SelectUpdate(qint32 id, TSimpleVersion offered, TDateTime offeredDate,
    TSimpleVersion& installedVersion, TDateTime& installedDate)
{
    lookUpInstalled(id, installedVersion, installedDate);

    // CheckType 0 compares versions, any other value compares dates. An unset installed value is
    // never older, so a module that is not installed is not offered.
    const bool newer = m_settings.CheckType == 0
        ? IsVersionSet(installedVersion) && IsOlderVersion(installedVersion, offered)
        : IsDateSet(installedDate) && IsLaterDate(installedDate, offeredDate);
    if (!newer) {
        return false;
    }
    if (isDatabase(id)) {
        // Only one database is taken per description: the first newer one in section order. A
        // later one gives false, just like a section that is not newer, and leaves no message.
        if (m_databaseTaken) {
            return false;
        }
        m_databaseTaken = true;
    } else if (id == ModuleId::Self) {
        m_state.NewVazaZezaduz = true;
    }
    return true;
}

} // namespace vz
