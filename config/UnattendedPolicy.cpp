#include "config/UnattendedPolicy.h"

#include "config/IniFile.h"

#include <QRegularExpression>

#include <algorithm>

namespace vz {

namespace {

const QString Section = QStringLiteral("Unattended");
constexpr int MinutesPerDay = 24 * 60;

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

[[noreturn]] void refuse(const QString& path, const QString& key, const QString& value, const QString& rule)
{
    throw UnattendedPolicyError(QStringLiteral("Instalacioni fajl %1: vrednost [%2] %3='%4' nije ispravna: %5")
                                    .arg(quoted(path), Section, key, value, rule)
                                    .toStdString());
}

// "HH:MM" as minutes after midnight; 24:00 only where `endOfDay` allows it.
std::optional<int> minuteOfDay(const QString& hours, const QString& minutes, bool endOfDay)
{
    const int h = hours.toInt();
    const int m = minutes.toInt();
    if (m > 59) {
        return std::nullopt;
    }
    if (h == 24 && m == 0 && endOfDay) {
        return 0;
    }
    if (h > 23) {
        return std::nullopt;
    }
    return h * 60 + m;
}

MaintenanceWindow readWindow(const QString& path, const QString& value)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2}):(\\d{2})\\s*-\\s*(\\d{1,2}):(\\d{2})$"));
    const QRegularExpressionMatch match = form.match(value);
    const QString rule = QStringLiteral("očekuje se početak i kraj po lokalnom vremenu, na primer 22:00-05:00.");
    if (!match.hasMatch()) {
        refuse(path, QStringLiteral("Window"), value, rule);
    }
    const std::optional<int> start = minuteOfDay(match.captured(1), match.captured(2), false);
    const std::optional<int> end = minuteOfDay(match.captured(3), match.captured(4), true);
    if (!start || !end) {
        refuse(path, QStringLiteral("Window"), value, rule);
    }
    if (*start == *end) {
        refuse(path, QStringLiteral("Window"), value, QStringLiteral("početak i kraj prozora se razlikuju."));
    }
    return {*start, *end};
}

int readMinutes(const TIniFile& ini, const QString& path, const QString& key, int byDefault, int least, int most)
{
    if (!ini.hasKey(Section, key)) {
        return byDefault;
    }
    const QString value = ini.readString(Section, key);
    static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
    const int minutes = digits.match(value).hasMatch() ? value.toInt() : -1;
    if (minutes < least || minutes > most) {
        refuse(path, key, value, QStringLiteral("očekuje se ceo broj minuta od %1 do %2.").arg(least).arg(most));
    }
    return minutes;
}

bool readSwitch(const TIniFile& ini, const QString& path, const QString& key, bool byDefault)
{
    if (!ini.hasKey(Section, key)) {
        return byDefault;
    }
    const QString value = ini.readString(Section, key);
    if (value != QStringLiteral("0") && value != QStringLiteral("1")) {
        refuse(path, key, value, QStringLiteral("dozvoljeno je 0 ili 1."));
    }
    return value == QStringLiteral("1");
}

QDateTime atMinute(const QDate& date, int minute)
{
    return QDateTime(date, QTime(minute / 60, minute % 60));
}

} // namespace

MaintenanceWindow::MaintenanceWindow(int startMinute, int endMinute)
    : m_start(startMinute)
    , m_end(endMinute)
{
}

int MaintenanceWindow::lengthMinutes() const
{
    return (m_end - m_start + MinutesPerDay) % MinutesPerDay;
}

QString MaintenanceWindow::text() const
{
    const auto clock = [](int minute) {
        return QStringLiteral("%1:%2")
            .arg(minute / 60, 2, 10, QLatin1Char('0'))
            .arg(minute % 60, 2, 10, QLatin1Char('0'));
    };
    return clock(m_start) + QLatin1Char('-') + clock(m_end);
}

std::optional<QDateTime> MaintenanceWindow::endOfCurrent(const QDateTime& now) const
{
    // The span that began today or yesterday, whichever holds `now`.
    for (const int daysBack : {0, 1}) {
        const QDate day = now.date().addDays(-daysBack);
        const QDateTime start = atMinute(day, m_start);
        const QDateTime end = atMinute(m_end > m_start ? day : day.addDays(1), m_end);
        if (start <= now && now < end) {
            return end;
        }
    }
    return std::nullopt;
}

QDateTime MaintenanceWindow::nextStart(const QDateTime& now) const
{
    const QDateTime today = atMinute(now.date(), m_start);
    return today > now ? today : atMinute(now.date().addDays(1), m_start);
}

UnattendedPolicy UnattendedPolicy::fromIni(const TIniFile& ini, const QString& path)
{
    UnattendedPolicy policy;
    const QString window = ini.readString(Section, QStringLiteral("Window"));
    if (!window.isEmpty()) {
        policy.window = readWindow(path, window);
    }
    policy.checkIntervalMinutes
        = readMinutes(ini, path, QStringLiteral("CheckInterval"), DefaultCheckIntervalMinutes, 1, MinutesPerDay);
    policy.runReserveMinutes
        = readMinutes(ini, path, QStringLiteral("RunReserve"), DefaultRunReserveMinutes, 0, MinutesPerDay);
    if (policy.window && policy.runReserveMinutes >= policy.window->lengthMinutes()) {
        refuse(path, QStringLiteral("RunReserve"), QString::number(policy.runReserveMinutes),
            QStringLiteral("mora biti kraće od prozora %1, inače nijedno ažuriranje ne bi počelo.")
                .arg(policy.window->text()));
    }
    policy.powerOff = readSwitch(ini, path, QStringLiteral("PowerOff"), false);
    policy.selfUpdate = readSwitch(ini, path, QStringLiteral("SelfUpdate"), true);
    const QString connectivity = ini.readString(Section, QStringLiteral("Connectivity"), QStringLiteral("system"));
    if (connectivity != QStringLiteral("system") && connectivity != QStringLiteral("ping")) {
        refuse(path, QStringLiteral("Connectivity"), connectivity, QStringLiteral("dozvoljeno je system ili ping."));
    }
    policy.pingHosts = connectivity == QStringLiteral("ping");
    return policy;
}

StartDecision UnattendedPolicy::decide(const QDateTime& now, qint64 lastRunSecs) const
{
    StartDecision decision;
    if (!window) {
        return decision;
    }
    const std::optional<QDateTime> end = window->endOfCurrent(now);
    if (!end) {
        decision.kind = StartDecision::Kind::OutsideWindow;
        decision.notBefore = window->nextStart(now);
        return decision;
    }
    decision.windowEnd = *end;
    const qint64 reserveSecs = std::max<qint64>(qint64 {runReserveMinutes} * 60, lastRunSecs);
    if (now.secsTo(*end) < reserveSecs) {
        decision.kind = StartDecision::Kind::TooLate;
        decision.notBefore = window->nextStart(now);
    }
    return decision;
}

} // namespace vz
