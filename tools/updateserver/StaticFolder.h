#pragma once

#include <QString>

namespace vz::updateserver {

// Maps a request path onto a file below the served folder. Nothing outside
// the folder is ever served: ".." segments, and links that lead out, are refused.
class StaticFolder {
public:
    enum class Status { Found, Missing, Refused };
    struct Lookup {
        Status status = Status::Missing;
        QString filePath; // the real path of the file when Found
    };

    // Throws std::runtime_error when root is not an existing folder.
    explicit StaticFolder(const QString& root);

    const QString& root() const { return m_root; }
    // path: the decoded request path, e.g. "/update/update.txt".
    Lookup find(const QString& path) const;

private:
    QString m_root; // canonical, no trailing slash
};

} // namespace vz::updateserver
