#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace vz {

// One offered module as the start page lists it.
struct TOfferLine {
    qint32 Modul = 0;
    QString name;
    QString installed; // version, or date in date mode
    QString offered;
    qint64 size = -1; // -1: the description gives none
    QString notes; // the short text of the section
    QString notesUrl; // a notes file to fetch, with its digest (may be empty)
    QString notesSha256;
};

// One installed module: its name and version (or date).
struct TInstalledLine {
    QString name;
    QString version;
};

// What the start page says after a check has read the description: when,
// what is installed and what is offered (nothing: up to date).
struct TCheckState {
    QDateTime checkedAt;
    QList<TInstalledLine> installed;
    QList<TOfferLine> offers;
};

} // namespace vz
