/*
 * Runs a private, disposable PostgreSQL server for the tests. start creates a cluster in a new
 * folder under /tmp when there is none yet, launches the server on a free loopback port and polls
 * until it takes connections; createDatabase then hands out the URL of a new database. m_folder,
 * m_port and m_pid tie the steps together: the URLs are built from the first two, and stop acts on
 * the last. When the tests run as root, the server programs run as another user.
 */
#include "postgres_server.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

namespace orvane::test {

namespace {

namespace fs = std::filesystem;

// initdb creates this role as the cluster's superuser. The password travels only in files, never
// in a URL or on a command line.
constexpr const char *kRole = "orvane";
constexpr const char *kPassword = "test-only-password";

/// The newest installed PostgreSQL's server programs (Debian keeps them out of PATH).
std::string findBinDir()
{
    std::string best;
    std::error_code error;
    // With the error code a missing folder gives an empty loop instead of an exception, and the
    // result stays empty.
    for (const auto &entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const fs::path bin = entry.path() / "bin";
        if (fs::exists(bin / "initdb", error) && fs::exists(bin / "postgres", error)) {
            // Versions are whole numbers of different lengths: compare by length, then text.
            const std::string name = entry.path().filename().string();
            const std::string bestName
                = best.empty() ? std::string() : fs::path(best).parent_path().filename().string();
            // "16" beats "9" by length, although "9" is greater as text; "17" beats "16" by text.
            if (best.empty() || name.size() > bestName.size() || (name.size() == bestName.size() && name > bestName))
                best = bin.string();
        }
    }
    return best;
}

// Binding to port 0 makes the kernel choose a port, which getsockname reads back. The socket is
// closed again so that the server can bind the port. The result is 0 on failure.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

bool writeFile(const fs::path &file, const std::string &text, fs::perms perms)
{
    std::ofstream out(file, std::ios::trunc);
    out << text;
    // Closing flushes the text, so a failed write is seen by good() below.
    out.close();
    std::error_code error;
    fs::permissions(file, perms, error);
    return out.good() && !error;
}

// switchUser together with uid 0 means that no suitable user was found; callers must test for this
// pair before they spawn anything.
struct Identity {
    bool switchUser = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

/// Starts `argv` with its output appended to `logFile`, as the given user, dying with this process.
pid_t spawn(const std::vector<std::string> &argv, const Identity &identity, const std::string &logFile)
{
    // Built before the fork, since the child may not allocate memory. The pointers refer to the
    // strings in argv, which outlive the call, and execv needs the closing null.
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || devNull < 0)
        return -1;
    if (identity.switchUser)
        (void)::fchown(log, identity.uid, identity.gid);
    // Read before the fork, so that the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The order of groups, group id and user id matters: once root is given up, the first two can
    // no longer be changed. The parent sees a failed change as exit status 126 and a failed exec
    // as 127.
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        if (identity.switchUser
            && (::setgroups(0, nullptr) != 0 || ::setresgid(identity.gid, identity.gid, identity.gid) != 0
                || ::setresuid(identity.uid, identity.uid, identity.uid) != 0))
            ::_exit(126);
        // After the user change, which would clear it: if the test process dies, so does the server
        // (SIGQUIT is PostgreSQL's immediate shutdown, which takes its own children along).
        ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        // If the parent died before the prctl call, its death signal would never come; a changed
        // parent id reveals that.
        if (::getppid() != parent)
            ::_exit(1);
        ::dup2(devNull, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(log);
    ::close(devNull);
    return pid;
}

/// Waits for `pid` to end within `timeout`; its exit status, or -1 when it is still running.
int waitFor(pid_t pid, std::chrono::milliseconds timeout)
{
    // The state is checked before the deadline, so a timeout of 0 still makes one check and
    // returns at once.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // An end by signal is reported as 128 plus its number, as shells do: SIGKILL, 9, gives
        // 137.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // An error here means there is no such child to wait for, which counts as ended.
        if (done < 0)
            return 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Without root rights the server simply runs as the current user. As root, "postgres" is preferred
// and "nobody" is the fallback.
Identity identityToRunAs(std::string *error)
{
    Identity identity;
    if (::geteuid() != 0)
        return identity;
    // The server refuses to run as root.
    for (const char *name : {"postgres", "nobody"}) {
        if (const passwd *user = ::getpwnam(name)) {
            identity = {true, user->pw_uid, user->pw_gid};
            return identity;
        }
    }
    if (error)
        *error = "running as root and there is no \"postgres\" or \"nobody\" user to run PostgreSQL as";
    identity.switchUser = true;
    identity.uid = 0;
    return identity;
}

// Lets unique_ptr close the connection on every way out of createDatabase.
struct ConnectionDeleter {
    void operator()(PGconn *connection) const { PQfinish(connection); }
};

} // namespace

PostgresServer::PostgresServer()
    : m_binDir(findBinDir())
{
}

// The server must be down before its folder goes, or it would still be writing there. The error
// code keeps remove_all from throwing out of a destructor.
PostgresServer::~PostgresServer()
{
    stop();
    if (!m_folder.empty()) {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
}

// Finds out without starting anything whether a server could run here; an empty text means yes.
std::string PostgresServer::unavailableReason()
{
    if (findBinDir().empty())
        return "PostgreSQL's server programs (initdb, postgres) are not installed; scripts/install-deps.sh "
               "installs the postgresql package";
    std::string error;
    const Identity identity = identityToRunAs(&error);
    if (identity.switchUser && identity.uid == 0)
        return error;
    return {};
}

// The first call starts the server and later calls get the same one. It belongs to the static
// pointer, so callers must not delete it, and it is stopped when the test program exits.
PostgresServer *PostgresServer::shared(std::string *error)
{
    static std::unique_ptr<PostgresServer> server;
    static std::string failure;
    // A failure is remembered as text, so later calls return it at once instead of trying again.
    // That is why the text must not stay empty after a failed start.
    if (!server && failure.empty()) {
        auto candidate = std::make_unique<PostgresServer>();
        if (candidate->start(&failure))
            server = std::move(candidate);
        else if (failure.empty())
            failure = "PostgreSQL did not start";
    }
    if (!server && error)
        *error = failure;
    return server.get();
}

bool PostgresServer::initCluster(std::string *error)
{
    const Identity identity = identityToRunAs(error);
    if (identity.switchUser && identity.uid == 0)
        return false;
    // Kept in members so that start launches the server as the user who owns the cluster.
    m_switchUser = identity.switchUser;
    m_uid = identity.uid;
    m_gid = identity.gid;

    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/orvane-pg-XXXXXX";
    if (!::mkdtemp(folder)) {
        if (error)
            *error = "cannot create a folder for PostgreSQL";
        return false;
    }
    m_folder = folder;
    // mkdtemp gives the folder mode 0700, so the other user could not enter it without becoming
    // its owner.
    if (m_switchUser && ::chown(folder, m_uid, m_gid) != 0) {
        if (error)
            *error = "cannot hand the PostgreSQL folder to its user";
        return false;
    }
    const fs::path base(m_folder);
    // initdb reads pwfile as the switched user, so that file changes hands. passfile is read by
    // libpq in the connecting process and keeps its owner; libpq ignores it if group or others
    // have access. Its port and database are wildcards because neither is known yet.
    if (!writeFile(base / "pwfile", std::string(kPassword) + "\n", fs::perms::owner_read | fs::perms::owner_write)
        || (m_switchUser && ::chown((base / "pwfile").c_str(), m_uid, m_gid) != 0)
        || !writeFile(base / "passfile", std::string("127.0.0.1:*:*:") + kRole + ":" + kPassword + "\n",
                      fs::perms::owner_read | fs::perms::owner_write)) {
        if (error)
            *error = "cannot write the PostgreSQL password files";
        return false;
    }
    // scram-sha-256 applies to all connections, so clients need the password file. --no-sync saves
    // time on data that need not survive a crash.
    const pid_t pid = spawn({m_binDir + "/initdb", "-D", (base / "data").string(), "-U", kRole, "-A",
                             "scram-sha-256", "--pwfile=" + (base / "pwfile").string(), "-E", "UTF8", "--locale=C",
                             "--no-sync", "--no-instructions"},
                            identity, (base / "server.log").string());
    if (pid < 0 || waitFor(pid, std::chrono::seconds(60)) != 0) {
        if (error)
            *error = "initdb failed: " + log();
        return false;
    }
    // Set only after initdb succeeded; from then on start reuses the cluster.
    m_initialised = true;
    return true;
}

bool PostgresServer::start(std::string *error)
{
    if (m_binDir.empty()) {
        if (error)
            *error = unavailableReason();
        return false;
    }
    if (!m_initialised && !initCluster(error))
        return false;
    const Identity identity{m_switchUser, m_uid, m_gid};
    // A port found free may be taken before the server binds it: then try another.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The first attempt after a stop takes the previous port again, so URLs handed out earlier
        // stay valid if it is still free.
        const int port = m_port > 0 && attempt == 0 ? m_port : freePort();
        // Only TCP on loopback is served, as the socket directory list is empty. fsync,
        // synchronous commit and full page writes trade durability for speed, which suits data
        // thrown away after the run.
        m_pid = spawn({m_binDir + "/postgres", "-D", m_folder + "/data", "-p", std::to_string(port), "-c",
                       "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=", "-c", "fsync=off", "-c",
                       "synchronous_commit=off", "-c", "full_page_writes=off", "-c", "shared_buffers=16MB", "-c",
                       "max_parallel_workers_per_gather=0"},
                      identity, m_folder + "/server.log");
        // Must be set before waitReady, which builds its URL from m_port.
        m_port = port;
        if (m_pid > 0 && waitReady(error))
            return true;
        // Clears the process of this attempt before the next one; if waitReady already saw it end,
        // m_pid is -1 and this does nothing.
        stop();
    }
    return false;
}

bool PostgresServer::waitReady(std::string *error)
{
    const std::string conninfo = adminUrl();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (PQping(conninfo.c_str()) == PQPING_OK)
            return true;
        // A result of 0 or more means the server has ended, for example because its port was
        // taken, so waiting out the 30 seconds would be pointless. The pid has been reaped and
        // must not be signalled any more.
        if (waitFor(m_pid, std::chrono::milliseconds(0)) >= 0) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error)
        *error = "PostgreSQL did not become ready: " + log();
    return false;
}

// SIGINT asks PostgreSQL for a fast shutdown, which ends open sessions instead of waiting for
// them. If that takes more than 15 seconds, SIGKILL follows. Calling this without a running server
// is harmless.
void PostgresServer::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGINT);
    if (waitFor(m_pid, std::chrono::seconds(15)) < 0) {
        ::kill(m_pid, SIGKILL);
        waitFor(m_pid, std::chrono::seconds(5));
    }
    m_pid = -1;
}

// Names the password file instead of the password. The five-second limit keeps a test from hanging
// on a server that does not respond.
std::string PostgresServer::adminUrl(const std::string &database) const
{
    return "postgresql://" + std::string(kRole) + "@127.0.0.1:" + std::to_string(m_port) + "/" + database
        + "?passfile=" + m_folder + "/passfile&connect_timeout=5";
}

std::string PostgresServer::serviceUrl(const std::string &database) const
{
    return "postgresql://" + std::string(kRole) + "@127.0.0.1:" + std::to_string(m_port) + "/" + database
        + "?passfile=" + m_folder + "/passfile";
}

// Each call makes a new database, test_1, test_2 and so on, so tests do not see each other's data.
// The counter rises even when a call fails, so no name comes up twice. An empty result means
// failure.
std::string PostgresServer::createDatabase(std::string *error)
{
    std::unique_ptr<PGconn, ConnectionDeleter> connection(PQconnectdb(adminUrl().c_str()));
    const std::string name = "test_" + std::to_string(++m_databases);
    // PQconnectdb returns null only when memory runs out; other failures come as a connection
    // object with a bad status that holds the message.
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        if (error)
            *error = std::string("cannot connect to the test's PostgreSQL: ")
                + (connection ? PQerrorMessage(connection.get()) : "out of memory");
        return {};
    }
    // The name consists of a fixed prefix and digits, so it needs no quoting.
    PGresult *result = PQexec(connection.get(), ("CREATE DATABASE " + name).c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok && error)
        *error = std::string("CREATE DATABASE failed: ") + PQresultErrorMessage(result);
    // Only after the error message was copied, since that text belongs to the result.
    PQclear(result);
    return ok ? serviceUrl(name) : std::string();
}

// Holds the output of both initdb and the server, which append to the same file. Without a file
// the text is empty.
std::string PostgresServer::log() const
{
    std::ifstream in(m_folder + "/server.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace orvane::test
