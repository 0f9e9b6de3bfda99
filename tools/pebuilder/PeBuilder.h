#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace vz::pe {

using VersionParts = std::array<quint16, 4>;

// A minimal PE32 or PE32+ image: headers, a .text section and a .rsrc section
// with a version resource. The fault fields spoil one thing each.
struct PeOptions {
    bool pe32Plus = false;
    VersionParts fileVersion {1, 2, 3, 4};
    VersionParts productVersion {9, 8, 7, 6};
    bool withVersionResource = true;
    // Resources that a reader must step over: a named type and RT_ICON before
    // RT_VERSION, a second version name and a second language after the first.
    bool withOtherResources = false;
    VersionParts secondNameVersion {5, 5, 5, 5};
    VersionParts secondLanguageVersion {6, 6, 6, 6};

    // Faults.
    quint32 fixedInfoSignature = 0xFEEF04BD;
    QString versionKey = QStringLiteral("VS_VERSION_INFO");
    quint16 fixedInfoLength = 52; // wValueLength of VS_VERSIONINFO
    std::optional<quint32> resourceRva; // the resource data directory's address
    std::optional<quint32> resourceDataSize; // Size of the version's data entry
    std::optional<quint32> resourceDataRva; // OffsetToData of the version's data entry
    bool versionTypeLoopsToRoot = false; // the RT_VERSION entry points at the root directory
    bool languageLoopsToNameDirectory = false; // the first language entry points back at its name directory
    quint32 numberOfRvaAndSizes = 16;
    quint16 optionalHeaderMagic = 0; // 0: the right one for pe32Plus
    quint32 peHeaderOffset = 0x80; // e_lfanew; the headers are always written at 0x80
};

QByteArray buildPe(const PeOptions& options);

// The VS_VERSIONINFO block (with a VarFileInfo child) as a resource holds it.
QByteArray buildVersionInfo(const PeOptions& options, VersionParts fileVersion);

} // namespace vz::pe
