#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

    static QString fileName();

private:
    QByteArray m_path;
    bool m_made = false;
};

struct UnpackLeftovers {
    int removed = 0;
    QList<QPair<QString, int>> failed; // path, errno
};

// Only where a mark lies: removes the hidden parts anywhere below `folder`
// (no link followed), then the mark unless a part could not go.
std::optional<UnpackLeftovers> ClearUnpackLeftovers(const QString& folder);

} // namespace vz
