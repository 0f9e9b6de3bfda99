// Start-up time as the user sees it: from the exec of the program to its main
// window mapped on an X server, against a trivial Qt Widgets program measured
// the same way. The two run in turn (A B A B ...) on an Xvfb of their own; the
// figures are medians and the ratio is taken pair by pair. The program runs on
// an embedded CONFIG database, as in a demo installation.
// Usage: bench_startup [--runs <n>] [--program <another build of vazazezaduz>]
#include "common/BenchInstallation.h"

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

extern char** environ;

namespace {

// Exec to the main window mapped, against the one-label program.
constexpr double RatioGoal = 1.5;

using vz::bench::Child;
using vz::bench::readFile;

double nowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

struct XcbFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// Watches the root window of one display for windows being mapped.
class MapWatcher {
public:
    explicit MapWatcher(const std::string& display)
        : m_connection(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            throw std::runtime_error("cannot connect to the X server " + display);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }
    MapWatcher(const MapWatcher&) = delete;
    MapWatcher& operator=(const MapWatcher&) = delete;

    // Milliseconds (CLOCK_MONOTONIC) when a top-level window whose title starts
    // with `title` was mapped; none after `timeoutMs`.
    std::optional<double> waitForMapped(const std::string& title, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (xcb_generic_event_t* raw = xcb_poll_for_event(m_connection)) {
                const XcbReply<xcb_generic_event_t> event(raw);
                const double at = nowMs();
                if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
                    continue;
                }
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                if (titleOf(map->window).rfind(title, 0) == 0) {
                    return at;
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
    std::string titleOf(xcb_window_t window)
    {
        const xcb_get_property_cookie_t cookie
            = xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr));
        if (!reply) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
            static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// One start: exec to the window mapped, then the process is ended.
std::optional<double> timeOneStart(
    MapWatcher& watcher, const std::vector<std::string>& command, const std::string& title, char** environment)
{
    std::vector<char*> argv;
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
    const std::optional<double> mapped = watcher.waitForMapped(title, 30000);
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
    return *mapped - start;
}

std::vector<char*> environmentBlock(const QProcessEnvironment& environment, std::vector<std::string>& storage)
{
    storage.clear();
    for (const QString& entry : environment.toStringList()) {
        storage.push_back(entry.toStdString());
    }
    std::vector<char*> block;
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
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments.at(i) == QLatin1String("--runs"))
            runs = std::max(1, arguments.at(i + 1).toInt());
        else if (arguments.at(i) == QLatin1String("--program"))
            programFile = arguments.at(i + 1);
    }
    try {
        QTemporaryDir temporary;
        const QDir work(temporary.path());
        QDir().mkpath(work.filePath(QStringLiteral("program")));
        QProcessEnvironment environment = vz::bench::programEnvironment(work);
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));

        const vz::bench::XvfbDisplay display(environment, work);
        const std::string displayName = display.name().toStdString();
        environment.insert(QStringLiteral("DISPLAY"), display.name());

        // No update location: the start does no check that could show something else first.
        vz::bench::prepareInstallation(work, QString(), QStringLiteral(VZ_SCHEMA_FILE));
        const QString program = work.filePath(QStringLiteral("program/vazazezaduz"));
        if (!QFile::copy(programFile, program)) {
            throw std::runtime_error("cannot copy the program");
        }

        std::vector<std::string> storage;
        std::vector<char*> block = environmentBlock(environment, storage);
        MapWatcher watcher(displayName);
        const std::vector<std::string> ours {program.toStdString()};
        const std::vector<std::string> trivial {VZ_TRIVIAL_PROGRAM};
        // The first start of each fills the caches; it is not counted.
        timeOneStart(watcher, trivial, "TrivialQt", block.data());
        timeOneStart(watcher, ours, "VazaZezaduz", block.data());
        std::vector<double> oursMs;
        std::vector<double> trivialMs;
        std::vector<double> ratios;
        for (int run = 0; run < runs; ++run) {
            const std::optional<double> a = timeOneStart(watcher, ours, "VazaZezaduz", block.data());
            const std::optional<double> b = timeOneStart(watcher, trivial, "TrivialQt", block.data());
            if (!a || !b) {
                throw std::runtime_error(std::string("no window came from ") + (a ? "the trivial program" : "ours"));
            }
            oursMs.push_back(*a);
            trivialMs.push_back(*b);
            ratios.push_back(*a / *b);
        }
        std::printf(
            "start-up, exec to the main window mapped (Xvfb, embedded CONFIG database), %d pairs, medians:\n", runs);
        std::printf("  vazazezaduz   %7.1f ms (min %.1f, max %.1f)\n", median(oursMs),
            *std::min_element(oursMs.begin(), oursMs.end()), *std::max_element(oursMs.begin(), oursMs.end()));
        std::printf("  trivial Qt    %7.1f ms (min %.1f, max %.1f)\n", median(trivialMs),
            *std::min_element(trivialMs.begin(), trivialMs.end()),
            *std::max_element(trivialMs.begin(), trivialMs.end()));
        std::printf("  ratio ours/trivial %.2f (min %.2f, max %.2f)   goal <= %.1f: %s\n", median(ratios),
            *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), RatioGoal,
            median(ratios) <= RatioGoal ? "met" : "MISSED");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
}
