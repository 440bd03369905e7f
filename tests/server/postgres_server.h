#pragma once

// A PostgreSQL server of the test's own: initdb into a temporary folder, postgres on a free port of
// 127.0.0.1 (no Unix socket), password sign-in for one role whose password the service reads from a
// passfile. initdb and postgres refuse to run as root, so under root (CI) both run as the
// "postgres" user that Debian's package creates (or "nobody" when there is none). The server dies
// with the test process whatever way it ends (a parent-death signal), and a clean exit stops it
// and removes its folder.

#include <sys/types.h>

#include <string>

namespace orvane::test {

class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    /// Why PostgreSQL cannot run here (no server programs found); empty when it can.
    static std::string unavailableReason();

    /// One server per test process, started on first use; nothing when it could not start
    /// (`error` says why).
    static PostgresServer *shared(std::string *error = nullptr);

    /// Creates the cluster (first time only) and starts the server; false with `error` set on failure.
    bool start(std::string *error = nullptr);
    /// Stops the server (fast shutdown) and waits for it; the cluster stays for another start().
    void stop();
    bool isRunning() const { return m_pid > 0; }

    /// Creates a fresh database and answers the service's --database URL for it.
    std::string createDatabase(std::string *error = nullptr);
    /// The URL of a database (without the passfile: what a client of the test itself uses).
    std::string adminUrl(const std::string &database = "postgres") const;
    /// The URL the service gets: the role, this server, `database` and the passfile.
    std::string serviceUrl(const std::string &database) const;
    int port() const { return m_port; }
    /// The server's log so far.
    std::string log() const;

private:
    bool initCluster(std::string *error);
    bool waitReady(std::string *error);

    std::string m_folder;
    std::string m_binDir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_switchUser = false;
    bool m_initialised = false;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_databases = 0;
};

} // namespace orvane::test
