// The single-instance lock and the local socket through which a second start raises the first.
#include "single-instance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "platform/os/locks.h"
#include "platform/os/log.h"
#include "platform/os/runtime.h"

namespace shell {

namespace {
constexpr int kConnectWaitMs = 2000;
const QByteArray kRaiseRequest = "raise\n";
} // namespace

SingleInstance::SingleInstance(std::string lockName) : m_name(std::move(lockName)) {}

SingleInstance::~SingleInstance() {
    delete m_server;
}

std::string SingleInstance::socketPath(const std::string& lockName) {
    std::filesystem::path folder = platform::os::runtimeFolder();
    if (folder.empty()) {
        return std::string();
    }
    return (folder / (platform::os::escapeObjectName(lockName) + ".instance")).string();
}

bool SingleInstance::acquire() {
    bool existed = false;
    m_lock = platform::os::NamedMutex::open(m_name, false, &existed);
    if (!existed) {
        // A lock that cannot be created at all does not keep the program from running.
        return true;
    }
    m_lock.reset();
    notifyRunning();
    return false;
}

void SingleInstance::notifyRunning() const {
    std::string path = socketPath(m_name);
    if (path.empty()) {
        return;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    if (!socket.waitForConnected(kConnectWaitMs)) {
        platform::os::logMessage(platform::os::LogLevel::Info, "shell",
                                 "another instance runs and does not listen yet");
        return;
    }
    socket.write(kRaiseRequest);
    socket.waitForBytesWritten(kConnectWaitMs);
    socket.disconnectFromServer();
}

bool SingleInstance::listen(std::function<void()> raise) {
    std::string path = socketPath(m_name);
    if (path.empty() || m_lock == nullptr) {
        return false;
    }
    // Holding the lock, no other instance listens: a socket left over by a dead one goes.
    QLocalServer::removeServer(QString::fromStdString(path));
    m_server = new QLocalServer;
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(QString::fromStdString(path))) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "shell",
                                 "single-instance socket: " +
                                     m_server->errorString().toStdString());
        return false;
    }
    QObject::connect(m_server, &QLocalServer::newConnection, m_server, [this, raise] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket,
                             &QLocalSocket::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, raise] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == kRaiseRequest) {
                        raise();
                    }
                }
                if (socket->bytesAvailable() > 64) {
                    socket->abort();
                }
            });
        }
    });
    return true;
}

} // namespace shell
