#pragma once

#include "platform/http/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vz {

// A release notes file (NotesURL) is UTF-8 text of at most this many bytes.
constexpr qint64 MaxReleaseNotesBytes = 64 * 1024;

// The text of a release notes file: within the size, matching the digest
// when one is given (hex SHA-256, empty: none), valid UTF-8 (a byte-order
// mark is dropped) and without control characters other than line ends and
// tabs. Otherwise nothing, with the reason in `error`.
std::optional<QString> releaseNotesText(const QByteArray& bytes, const QString& sha256, QString& error);

// Downloads the notes file at `url` (at most MaxReleaseNotesBytes) and gives
// its text as releaseNotesText does; a failed transfer is an error too.
std::optional<QString> fetchReleaseNotes(HttpClient& http, const QString& url, const QString& sha256, QString& error);

} // namespace vz
