// One running instance per user and program. The program takes the named single-instance lock
// (QOR_CORVANE, QOR_BRISOLT) as its first window-less act; a second start finds it taken, asks the
// running instance through a local socket named after the lock to come forward, and ends. The
// running instance listens only once its main window is shown, so a second start during start-up
// ends without raising anything. The socket lies in the per-user runtime folder (mode 0700).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform::os {
class NamedMutex;
}

namespace shell {

class SingleInstance {
public:
    explicit SingleInstance(std::string lockName);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. False when another instance of the user holds it: that instance has been
    // asked to come forward (when it listens already) and this one must end.
    bool acquire();
    // Listens for later starts; raise runs on the UI thread for each. False when the socket cannot
    // be set up (later starts then end without raising anything).
    bool listen(std::function<void()> raise);
    // The socket of a lock name.
    static std::string socketPath(const std::string& lockName);

private:
    class Client;
    void notifyRunning() const;
    void readClient(Client& client);

    std::string m_name;
    std::unique_ptr<platform::os::NamedMutex> m_lock;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::function<void()> m_raise;
};

} // namespace shell
