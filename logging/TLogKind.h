#pragma once

#include <QString>
#include <QtGlobal>

namespace vz {

// Kind of a run log entry; the value is also the icon's index in Img16.
enum class TLogKind : quint8 { lkOk = 0, lkError = 1, lkInfo = 2 };

// The word that stands for the kind in the run log file.
inline QString logKindWord(TLogKind kind)
{
    switch (kind) {
    case TLogKind::lkOk:
        return QStringLiteral("OK");
    case TLogKind::lkError:
        return QStringLiteral("Greška");
    case TLogKind::lkInfo:
        return QStringLiteral("Info");
    }
    return {};
}

} // namespace vz
