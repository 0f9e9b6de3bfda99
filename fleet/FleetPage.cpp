/*
 * Builds the fleet overview as one HTML string and returns it as UTF-8 bytes. renderFleetPage
 * writes the sections from top to bottom: warning and counters, release table, failures, adoption
 * charts, customers. It keeps no state between calls and works only from its arguments. Text taken
 * from reports and stop records goes through esc() before it reaches the markup, and times go
 * through when(). For each release adoptionChart supplies an inline SVG, drawn on a time axis that
 * the caller sets.
 */
#include "fleet/FleetPage.h"

#include <QLocale>
#include <QSet>
#include <QTimeZone>

#include <algorithm>

namespace vz::fleet {

namespace {

// Escapes <, >, & and the double quote but not the single quote, so an attribute filled with the
// result has to be written in double quotes, as the ones here are.
QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Converts to the server's local zone whatever zone the value carries; an invalid time becomes a
// dash, so callers need not test for it.
QString when(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QStringLiteral("—");
}

// The extra class n is what the stylesheet aligns to the right. cls goes in unescaped, so pass
// fixed names only.
QString cell(const QString& cls, qsizetype value)
{
    return QStringLiteral("<td class=\"%1 n\">%2</td>").arg(cls).arg(value);
}

// Cumulative finished installations over time; axes, labels and a step line.
QString adoptionChart(const ReleaseStats& stats, const QDateTime& from, const QDateTime& to)
{
    constexpr int W = 640;
    constexpr int H = 170;
    constexpr int Left = 48;
    constexpr int Bottom = 28;
    constexpr int Top = 12;
    constexpr int Right = 16;
    // The larger of the two counts sets the scale, so finished is seen against offered: with 10
    // offered and 5 finished the line ends halfway up. The floor of 1 keeps y() from dividing by
    // zero when both are empty.
    const qsizetype top = std::max<qsizetype>({stats.offered.size(), stats.finished.size(), 1});
    // At least one millisecond, because from equals to when there is no first report yet, and x()
    // divides by this.
    const qint64 span = std::max<qint64>(from.msecsTo(to), 1);
    // Maps a time onto the 576 pixels between the margins (640 - 48 - 16): from lands on 48, the
    // midpoint on 336, to on 624.
    const auto x = [&](const QDateTime& t) {
        return Left + static_cast<double>(from.msecsTo(t)) / static_cast<double>(span) * (W - Left - Right);
    };
    // SVG y grows downwards, so the count is subtracted from the baseline at 142 (170 - 28). The
    // plot is 130 high: with top 4, a count of 1 gives 109.5 and a count of 4 gives 12.
    const auto y = [&](qsizetype n) {
        return H - Bottom - static_cast<double>(n) / static_cast<double>(top) * (H - Bottom - Top);
    };
    QString points = QStringLiteral("%1,%2").arg(Left).arg(y(0));
    qsizetype count = 0;
    // Each finish adds two points at the same x, first at the old height and then one higher,
    // which draws a flat run followed by a riser. The line runs left to right only if finishedAt
    // is in ascending order; nothing sorts it here.
    for (const QDateTime& t : stats.finishedAt) {
        points += QStringLiteral(" %1,%2 %1,%3")
                      .arg(x(t), 0, 'f', 1)
                      .arg(y(count), 0, 'f', 1)
                      .arg(y(count + 1), 0, 'f', 1);
        ++count;
    }
    // Carries the last height on to the right edge, so the line reaches the end of the axis even
    // when the last finish was long before it.
    points += QStringLiteral(" %1,%2").arg(W - Right).arg(y(count), 0, 'f', 1);
    QString svg
        = QStringLiteral("<svg class=\"adoption\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" role=\"img\" "
                         "aria-label=\"Usvajanje modula %3, verzija %4\">")
              .arg(W)
              .arg(H)
              .arg(stats.key.module)
              .arg(esc(stats.key.version));
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"#444\"/>")
               .arg(Left)
               .arg(H - Bottom)
               .arg(W - Right);
    svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%1\" y2=\"%3\" stroke=\"#444\"/>")
               .arg(Left)
               .arg(Top)
               .arg(H - Bottom);
    // The set drops repeated marks: with top 1 the values 0, 0 and 1 leave two labels instead of
    // two texts on the same spot. Its iteration order does not matter, since each label is placed
    // by its own value.
    for (const qsizetype mark : QSet<qsizetype> {0, top / 2, top}) {
        svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" font-size=\"11\">%3</text>")
                   .arg(Left - 6)
                   .arg(y(mark) + 4, 0, 'f', 1)
                   .arg(mark);
    }
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" font-size=\"11\">%3</text>")
               .arg(Left)
               .arg(H - 8)
               .arg(esc(when(from)));
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\" font-size=\"11\">%3</text>")
               .arg(W - Right)
               .arg(H - 8)
               .arg(esc(when(to)));
    svg += QStringLiteral("<polyline fill=\"none\" stroke=\"#1f6fb2\" stroke-width=\"2\" points=\"%1\"/>").arg(points);
    svg += QStringLiteral("</svg>");
    return svg;
}

} // namespace

// The time is passed in, so the heading and the right end of every chart show the same moment the
// caller used for the model.
QByteArray renderFleetPage(const FleetModel& model, const QList<StoppedRelease>& stopped, const IntakeCounts& intake,
    const QDateTime& now, qint64 stuckAfterSecs)
{
    QString html;
    html += QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"sr\"><head><meta charset=\"utf-8\">"
        "<title>VazaZezaduz — pregled instalacija</title><style>"
        "body{font-family:'DejaVu Sans',sans-serif;margin:18px;color:#222}"
        "table{border-collapse:collapse;margin:8px 0 18px}td,th{border:1px solid #bbb;padding:3px 8px}"
        "th{background:#eef}td.n{text-align:right}.warn{background:#fff4d6;border:1px solid #e0b84c;"
        "padding:8px 12px}.stopped{background:#fbd9d9;font-weight:bold}small{color:#555}"
        "</style></head><body>\n");
    html += QStringLiteral("<h1>VazaZezaduz — pregled instalacija</h1>\n<p><small>Stanje u %1</small></p>\n")
                .arg(when(now));

    // Explicit iterators are used because a range-for over this container gives the customer
    // states, not their keys.
    QSet<QString> customers;
    for (auto it = model.customers().cbegin(); it != model.customers().cend(); ++it) {
        customers.insert(it.key());
    }
    html += QStringLiteral(
        "<div class=\"warn\" id=\"upozorenje\"><b>Izveštaji nisu autentifikovani.</b> Skripta za "
        "izveštaje prima svakoga ko zna njenu adresu, pa i izveštaje u ime tuđeg kupca; brojevi "
        "ispod su zato brojevi <b>različitih kupaca</b>, ne izveštaja.<br>"
        "Izveštaja: <span id=\"reports\">%1</span>, različitih kupaca: <span id=\"customers\">%2</span>, "
        "adresa: <span id=\"sources\">%3</span>. ")
                .arg(model.reportCount())
                .arg(customers.size())
                .arg(model.sourceCount());
    // With a cap of 0 the intake drops nothing as flood, so the sentence is left out rather than
    // showing a limit of zero.
    if (intake.floodCapPerHour > 0) {
        html += QStringLiteral("Sa jedne adrese prima se najviše %1 izveštaja na sat; odbačeno preko te granice: "
                               "<span id=\"flood\">%2</span>. ")
                    .arg(intake.floodCapPerHour)
                    .arg(intake.floodDropped);
    }
    html += QStringLiteral("Odbačeno zbog pogrešnog mid: <span id=\"badmid\">%1</span>.</div>\n")
                .arg(intake.digestRefused);

    // Indexes the stops by module and version, so each release row below finds its own with one
    // lookup.
    QMap<ReleaseKey, StoppedRelease> stops;
    for (const StoppedRelease& stop : stopped) {
        stops.insert({stop.module, stop.version}, stop);
    }
    html += QStringLiteral(
        "<h2>Izdanja</h2>\n<table id=\"izdanja\"><tr><th>Modul</th><th>Verzija</th><th>Ponuđeno</th>"
        "<th>Započeto</th><th>Završeno</th><th>Neuspešno</th><th>Zaglavljeno</th><th>Stanje</th></tr>\n");
    for (const ReleaseStats& stats : model.releases()) {
        const auto stop = stops.constFind(stats.key);
        const bool isStopped = stop != stops.cend();
        // The module fills both places of %1 first, then the two-argument call fills %2 and %3 in
        // one pass, so a percent sequence inside the version text is not taken for a placeholder.
        // Module 3, version 1.2, stopped, gives data-release="3 1.2" class="stopped".
        html += QStringLiteral("<tr data-release=\"%1 %2\"%3><td class=\"n\">%1</td><td>%2</td>")
                    .arg(stats.key.module)
                    .arg(esc(stats.key.version), isStopped ? QStringLiteral(" class=\"stopped\"") : QString());
        html += cell(QStringLiteral("offered"), stats.offered.size())
            + cell(QStringLiteral("started"), stats.started.size())
            + cell(QStringLiteral("finished"), stats.finished.size())
            + cell(QStringLiteral("failed"), stats.failed.size()) + cell(QStringLiteral("stuck"), stats.stuck.size());
        // stop may be the end iterator; it is dereferenced only in the branch where isStopped
        // holds.
        html += isStopped ? QStringLiteral("<td class=\"state\">ZAUSTAVLJENO %1: %2</td></tr>\n")
                                .arg(esc(when(stop->stoppedAt)), esc(stop->reason))
                          : QStringLiteral("<td class=\"state\">u uvođenju</td></tr>\n");
    }
    // Integer division, so only whole minutes are shown: 150 seconds reads as 2.
    html += QStringLiteral("</table>\n<p><small>Zaglavljeno: pokretanje bez kraja duže od %1 minuta.</small></p>\n")
                .arg(stuckAfterSecs / 60);

    html += QStringLiteral("<h2>Greške po izdanjima</h2>\n");
    bool anyFailure = false;
    for (const ReleaseStats& stats : model.releases()) {
        // Releases without failures get no heading or tables; if that holds for all of them, the
        // flag below brings up the single closing sentence instead.
        if (stats.failed.isEmpty()) {
            continue;
        }
        anyFailure = true;
        html += QStringLiteral(
            "<h3>Modul %1, verzija %2</h3>\n<table class=\"failures\"><tr><th>Faza</th><th>Kupaca</th></tr>")
                    .arg(stats.key.module)
                    .arg(esc(stats.key.version));
        for (auto it = stats.failedAtStage.cbegin(); it != stats.failedAtStage.cend(); ++it) {
            html += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td></tr>").arg(esc(it.key())).arg(it.value());
        }
        html += QStringLiteral("</table>\n<table class=\"texts\"><tr><th>Prijavljen tekst</th><th>Izveštaja</th></tr>");
        for (auto it = stats.failureTexts.cbegin(); it != stats.failureTexts.cend(); ++it) {
            html += QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td></tr>").arg(esc(it.key())).arg(it.value());
        }
        html += QStringLiteral("</table>\n");
    }
    if (!anyFailure) {
        html += QStringLiteral("<p>Nijedno izdanje nije prijavilo grešku.</p>\n");
    }

    html += QStringLiteral("<h2>Usvajanje kroz vreme</h2>\n<p><small>Broj instalacija koje su završile preuzimanje "
                           "izdanja.</small></p>\n");
    // One start for all charts gives them the same time axis, so releases can be compared by eye.
    // Without a valid first report the axis collapses to now, which the minimum span in
    // adoptionChart allows for.
    const QDateTime from = model.firstReport().isValid() ? model.firstReport() : now;
    for (const ReleaseStats& stats : model.releases()) {
        html += QStringLiteral("<h3>Modul %1, verzija %2</h3>\n").arg(stats.key.module).arg(esc(stats.key.version));
        html += adoptionChart(stats, from, now) + QLatin1Char('\n');
    }

    html += QStringLiteral(
        "<h2>Kupci</h2>\n<table id=\"kupci\"><tr><th>Kupac</th><th>Adresa</th><th>Poslednji izveštaj</th>"
        "<th>Poslednje pokretanje</th><th>Faza</th><th>Ishod</th><th>Verzije modula</th></tr>\n");
    for (const CustomerState& customer : model.customers()) {
        QStringList versions;
        for (auto it = customer.versions.cbegin(); it != customer.versions.cend(); ++it) {
            versions << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        }
        // Put in after the loop but at the front, so the program version leads the list of module
        // versions.
        if (!customer.programVersion.isEmpty()) {
            versions.prepend(QStringLiteral("program %1").arg(customer.programVersion));
        }
        // All seven values go into one arg() call, which replaces the placeholders in a single
        // pass; chained calls would also expand a %2 that arrived inside reported text. The
        // versions are joined first and escaped once as a whole.
        html += QStringLiteral("<tr data-customer=\"%1\"><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                               "<td class=\"outcome\">%6</td><td class=\"versions\">%7</td></tr>\n")
                    .arg(esc(customer.customer.isEmpty() ? QStringLiteral("(prazno)") : customer.customer),
                        esc(customer.source), when(customer.lastReport), when(customer.lastRunStart),
                        esc(customer.lastStage), esc(customer.outcome), esc(versions.join(QStringLiteral(", "))));
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    return html.toUtf8();
}

} // namespace vz::fleet
