#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vz {

// An unpacking writes each file under a hidden name beside its place and
// renames it in batches. While such parts may lie in the target folder, a
// mark file in it says so; a mark found later means the unpacking was killed.
class UnpackMark {
public:
    // Marks `folder` (which exists); without a mark the unpacking still runs.
    explicit UnpackMark(const QString& folder);
    ~UnpackMark();
    UnpackMark(const UnpackMark&) = delete;
    UnpackMark& operator=(const UnpackMark&) = delete;

private:
    QByteArray m_path;
    bool m_made = false;
};

// Only where a mark lies: the hidden parts anywhere below `folder` (no link
// followed); nullopt when there is no mark.
std::optional<QStringList> unpackLeftoverParts(const QString& folder);
// Removes the mark once the parts are gone.
void removeUnpackMark(const QString& folder);

} // namespace vz
