#pragma once

#include "support/DateTime.h"
#include "support/RegionalSettings.h"
#include "support/SimpleVersion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vz {

class Inventory;
class TIniFile;
struct LoadedSettings;
struct UpdateOffer;

// Reads the update description file into the main window's update list and
// decides, section by section, whether an offer is newer than what is
// installed. Works on the main window's state; main thread only.
class UpdateFileReader {
public:
    // Reads into `state`; compares as settings.CheckType says.
    UpdateFileReader(UpdateOffer& state, const LoadedSettings& settings, const Inventory& inventory,
        const RegionalSettings& regional);

    // Appends a TUpdateInfo for every accepted section, in file order, and
    // gives true when every section was read (also for a file without
    // sections). Never throws: a file above MaxUpdateFileBytes (not read at
    // all), an unreadable file, section name, Ver, DatVer or SHA256, or a
    // failed database lookup ends the reading with false; records accepted
    // before that stay on the list.
    bool ParseUpdateFile(const QString& fileName);
    // The same for the file's bytes, as they were checked.
    bool parseUpdateData(const QByteArray& bytes);
    // Why the last ParseUpdateFile gave false: the section, the key and the
    // value where it can tell.
    const QString& lastError() const { return m_error; }

    // A signed description: every section taken must carry SHA256; one
    // without is left out (named in skippedSections()), the rest is read.
    void setSigned(bool signedFile) { m_signed = signedFile; }
    // Why sections of the last reading, or the patch offers of sections, were
    // left out, one text each. A module whose patch offer is left out is
    // still offered as a full file.
    const QStringList& skippedSections() const { return m_skipped; }

    // The installation's customer identification, which places it in the
    // staged rollout of a section with `Rollout`.
    void setCustomerId(const QString& customerId) { m_customerId = customerId; }
    // Releases of the last reading held back by their rollout share, one
    // text each; not an error, the installation's turn has not come yet.
    const QStringList& heldBack() const { return m_heldBack; }

    // Whether the offer for module `id` is taken, with the installed version
    // and date to store in its record. CheckType 0 compares versions, any
    // other value dates. Of ids 99 and 100 only the first accepted in a
    // reading is taken. Accepting module 51 sets NewVazaZezaduz. Throws when
    // the database lookups for id 100 fail.
    bool SelectUpdate(qint32 id, TSimpleVersion offered, TDateTime offeredDate, TSimpleVersion& installedVersion,
        TDateTime& installedDate);

private:
    void readSection(const TIniFile& ini, const QString& section);
    // False when the section's rollout share leaves this installation out.
    bool inRollout(const TIniFile& ini, const QString& section, qint32 id, TSimpleVersion offered);
    void lookUpInstalled(qint32 id, TSimpleVersion& version, TDateTime& date) const;

    UpdateOffer& m_state;
    const LoadedSettings& m_settings;
    const Inventory& m_inventory;
    const RegionalSettings& m_regional;
    bool m_databaseTaken = false; // a 99 or 100 section was accepted in this reading
    bool m_signed = false;
    QString m_error;
    QStringList m_skipped;
    QString m_customerId;
    QStringList m_heldBack;
};

} // namespace vz
