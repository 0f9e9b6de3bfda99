// Start-up time as the user sees it: from the exec of the program to its main
// window mapped on an X server, against a trivial Qt Widgets program measured
// the same way. The two run in turn (A B A B ...) on an Xvfb of their own; the
// figures are medians and the ratio is taken pair by pair. The program runs on
// an embedded CONFIG database, as in a demo installation.
// Both run in a session with a D-Bus session bus of their own, as on a desktop.
// Usage: bench_startup [--runs <n>] [--program <another build of vazazezaduz>] [--baseline <a third build>]
//                      [--keep <folder>] [--no-bus]
// --baseline runs another build of the program in the same rounds (A B C A B C ...), for a
// figure before and after a change; --no-bus leaves the session bus out.
// --keep makes the installation in <folder> and leaves it there, for a profile by hand
// (XDG_CONFIG_HOME, XDG_RUNTIME_DIR and FIREBIRD_LOCK below it, as printed).
#include "common/BenchInstallation.h"
#include "startup/SessionBus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Each start goes through timeOneStart: it notes the time, spawns the program, and lets a
// MapWatcher report when a window with the expected title appears on the display. One MapWatcher
// serves all starts and must be connected before the first spawn, because the X server reports
// mappings only to clients that have already asked for them. The main function prepares the
// installation, the display and the environment block in that order, then collects one time per
// program and their ratio for each pair. Each start ends its process before returning, so two
// measured programs do not compete for the machine.
extern char** environ;

namespace {

// Exec to the main window mapped, against the one-label program.
constexpr double RatioGoal = 1.5;

// Both ends of a measurement come from this clock, which does not jump when the system time is
// set. For example, 12 s and 500,000,000 ns give 12500.0 ms.
double nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Sorts its own copy, so the caller's values keep their order. An even count takes the mean of the
// two middle values: 1, 2, 4, 10 gives 3. An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// XCB allocates events and replies with malloc and leaves them to the caller, so they must go back
// through free, not delete.
struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Watches the root window of one display for the windows one process maps.
class MapWatcher {
public:
    explicit MapWatcher(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            throw std::runtime_error("cannot connect to the X server " + display);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_pidAtom = internAtom("_NET_WM_PID");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    struct Mapped {
        double first = 0; // the first top-level window of the process (the splash, where there is one)
        double titled = 0; // the window whose title starts with the one asked for
    };

    // Milliseconds (CLOCK_MONOTONIC) when `pid` mapped its first top-level
    // window and the one whose title starts with `title`; none after `timeoutMs`.
    std::optional<Mapped> waitForMapped(pid_t pid, const std::string& title, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        std::optional<double> first;
        while (!deadline.hasExpired()) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
                const XcbReply<xcb_generic_event_t> event(raw);
                const double at = nowMs();
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
                    continue;
                }
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                // A window of an earlier start may still be mapped on the way out.
                if (pidOf(map->window) != pid) {
                    continue;
                }
                if (!first) {
                    first = at;
                }
                if (titleOf(map->window).rfind(title, 0) == 0) {
                    return Mapped {*first, at};
                }
            }
            pollfd wait {xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&wait, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
            if (xcb_connection_has_error(m_connection)) {
                throw std::runtime_error("the X connection broke");
            }
        }
        return std::nullopt;
    }

private:
    xcb_atom_t internAtom(const char* name)
    {
        const xcb_intern_atom_cookie_t cookie
            = xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
        const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection, cookie, nullptr));
        if (!reply) {
            throw std::runtime_error(std::string("the X server has no atom ") + name);
        }
        return reply->atom;
    }

    XcbReply<xcb_get_property_reply_t> property(xcb_window_t window, xcb_atom_t atom)
    {
        const xcb_get_property_cookie_t cookie
            = xcb_get_property(m_connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        return XcbReply<xcb_get_property_reply_t>(xcb_get_property_reply(m_connection, cookie, nullptr));
    }

    pid_t pidOf(xcb_window_t window)
    {
        const XcbReply<xcb_get_property_reply_t> reply = property(window, m_pidAtom);
        if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) {
            return 0;
        }
        return static_cast<pid_t>(*static_cast<const uint32_t*>(xcb_get_property_value(reply.get())));
    }

    std::string titleOf(xcb_window_t window)
    {
        const XcbReply<xcb_get_property_reply_t> reply = property(window, XCB_ATOM_WM_NAME);
        if (!reply) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
};

// One start: exec to the windows mapped, then the process is ended.
std::optional<MapWatcher::Mapped> timeOneStart(
    MapWatcher& watcher, const std::vector<std::string>& command, const std::string& title, char** environment)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& part : command) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = nowMs();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(spawned));
    }
    const std::optional<MapWatcher::Mapped> mapped = watcher.waitForMapped(pid, title, 30000);
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        QThread::msleep(50);
    }
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (!mapped) {
        return std::nullopt;
    }
    return MapWatcher::Mapped {mapped->first - start, mapped->titled - start};
}

std::vector<char*> environmentBlock(const QProcessEnvironment& environment, std::vector<std::string>& storage)
{
    storage.clear();
    for (const QString& entry : environment.toStringList()) {
        storage.push_back(entry.toStdString());
    }
    std::vector<char*> block;
    block.reserve(storage.size() + 1);
    for (std::string& entry : storage) {
        block.push_back(entry.data());
    }
    block.push_back(nullptr);
    return block;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    int runs = 10;
    QString programFile = QStringLiteral(VZ_PROGRAM);
    QString keep;
    QString baselineFile;
    const bool withBus = !arguments.contains(QLatin1String("--no-bus"));
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--runs")) {
            runs = std::max(1, arguments.at(++i).toInt());
        } else if (arguments.at(i) == QLatin1String("--program")) {
            programFile = arguments.at(++i);
        } else if (arguments.at(i) == QLatin1String("--baseline")) {
            baselineFile = arguments.at(++i);
        } else if (arguments.at(i) == QLatin1String("--keep")) {
            keep = QDir(arguments.at(++i)).absolutePath();
        }
    }
    try {
        std::optional<QTemporaryDir> temporary;
        if (keep.isEmpty()) {
            temporary.emplace();
        } else if (QDir(keep).exists() || !QDir().mkpath(keep)) {
            throw std::runtime_error("--keep needs a folder that does not exist yet: " + keep.toStdString());
        }
        const QDir work(temporary ? temporary->path() : keep);
        QDir().mkpath(work.filePath(QStringLiteral("program")));
        QProcessEnvironment environment = vz::bench::programEnvironment(work);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

        const vz::bench::XvfbDisplay display(environment, work);
        const std::string displayName = display.name().toStdString();
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        std::optional<vz::bench::SessionBus> bus;
        if (withBus) {
            bus.emplace(environment, work);
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        }

        // No update location: the start does no check that could show something else first.
        vz::bench::prepareInstallation(work, QString(), QStringLiteral(VZ_SCHEMA_FILE));
        const QString program = work.filePath(QStringLiteral("program/vazazezaduz"));
        if (!QFile::copy(programFile, program)) {
            throw std::runtime_error("cannot copy the program");
        }
        // Its own folder (its own run log), the same installation file and database.
        const QString baseline = work.filePath(QStringLiteral("baseline/vazazezaduz"));
        if (!baselineFile.isEmpty()
            && (!QDir().mkpath(work.filePath(QStringLiteral("baseline"))) || !QFile::copy(baselineFile, baseline)
                || !QFile::copy(work.filePath(QStringLiteral("program/vazazezaduz.conf")),
                    work.filePath(QStringLiteral("baseline/vazazezaduz.conf"))))) {
            throw std::runtime_error("cannot copy the baseline program");
        }
        if (!keep.isEmpty()) {
            std::printf("the installation stays: %s with", qPrintable(program));
            for (const char* name :
                {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "FIREBIRD_LOCK", "DBUS_SESSION_BUS_ADDRESS"}) {
                std::printf(" %s=%s", name, qPrintable(environment.value(QString::fromLatin1(name))));
            }
            std::printf("\n");
        }

        std::vector<std::string> storage;
        std::vector<char*> block = environmentBlock(environment, storage);
        MapWatcher watcher(displayName);
        struct Subject {
            std::vector<std::string> command;
            const char* title;
            std::vector<double> firstMs;
            std::vector<double> windowMs;
            std::vector<double> ratios;
        };
        std::vector<Subject> subjects {
            {{VZ_TRIVIAL_PROGRAM}, "TrivialQt", {}, {}, {}}, {{program.toStdString()}, "VazaZezaduz", {}, {}, {}}};
        if (!baselineFile.isEmpty()) {
            subjects.push_back({{baseline.toStdString()}, "VazaZezaduz", {}, {}, {}});
        }
        // The first start of each fills the caches; it is not counted.
        for (Subject& subject : subjects) {
            timeOneStart(watcher, subject.command, subject.title, block.data());
        }
        for (int run = 0; run < runs; ++run) {
            for (Subject& subject : subjects) {
                const std::optional<MapWatcher::Mapped> mapped
                    = timeOneStart(watcher, subject.command, subject.title, block.data());
                if (!mapped) {
                    throw std::runtime_error("no window came from " + subject.command.front());
                }
                subject.firstMs.push_back(mapped->first);
                subject.windowMs.push_back(mapped->titled);
            }
            for (Subject& subject : subjects) {
                subject.ratios.push_back(subject.windowMs.back() / subjects.front().windowMs.back());
            }
        }
        const auto line = [](const char* what, const std::vector<double>& values) {
            std::printf("  %-30s %7.1f ms (min %.1f, max %.1f)\n", what, median(values),
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()));
        };
        const auto ratioLine = [](const char* what, const std::vector<double>& ratios, bool goal) {
            std::printf("  ratio %-24s %7.2f    (min %.2f, max %.2f)", what, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
            if (goal) {
                std::printf("   goal <= %.1f: %s", RatioGoal, median(ratios) <= RatioGoal ? "met" : "MISSED");
            }
            std::printf("\n");
        };
        std::printf("start-up, exec to the main window mapped (Xvfb, %s, embedded CONFIG database), %d rounds, "
                    "medians:\n",
            withBus ? "a session bus" : "no session bus", runs);
        line("vazazezaduz, splash mapped", subjects[1].firstMs);
        line("vazazezaduz, main window", subjects[1].windowMs);
        if (subjects.size() > 2) {
            line("baseline, splash mapped", subjects[2].firstMs);
            line("baseline, main window", subjects[2].windowMs);
        }
        line("trivial Qt, its window", subjects[0].windowMs);
        ratioLine("ours/trivial", subjects[1].ratios, true);
        if (subjects.size() > 2) {
            ratioLine("baseline/trivial", subjects[2].ratios, false);
            std::vector<double> change;
            change.reserve(static_cast<size_t>(runs));
            for (int run = 0; run < runs; ++run) {
                change.push_back(subjects[1].windowMs[run] / subjects[2].windowMs[run]);
            }
            ratioLine("ours/baseline", change, false);
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
}
