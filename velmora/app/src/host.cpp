// The shared Qt pieces behind the program's seam.
#include "host.h"

#include "font-setup.h"
#include "single-instance.h"
#include "ui-services.h"

namespace velmora::app::host {

std::shared_ptr<void> setUpFonts() {
    return std::make_shared<shell::FontSetUp>();
}

std::unique_ptr<platform::ui::UiServices> makeUiServices() {
    return std::make_unique<shell::QtUiServices>();
}

// The port lock keeps the port to one instance; the instance lock, named after printer and port,
// carries the socket through which a later start of the same printer and port raises this one.
// A start for another printer on the port finds the instance lock free and raises nothing.
struct InstanceGuard::Locks {
    std::unique_ptr<shell::SingleInstance> port;
    std::unique_ptr<shell::SingleInstance> instance;
};

InstanceGuard::InstanceGuard() = default;

InstanceGuard::~InstanceGuard() = default;

bool InstanceGuard::acquire(const std::string& portLock, const std::string& instanceName) {
    release();
    auto locks = std::make_unique<Locks>();
    locks->port = std::make_unique<shell::SingleInstance>(portLock);
    locks->instance = std::make_unique<shell::SingleInstance>(instanceName);
    if (!locks->port->acquire()) {
        // Taken: asking for the instance lock asks its holder, if any, to come forward.
        locks->instance->acquire();
        return false;
    }
    locks->instance->acquire();
    m_locks = std::move(locks);
    return true;
}

bool InstanceGuard::listen(std::function<void()> raise) {
    return m_locks && m_locks->instance->listen(std::move(raise));
}

std::string InstanceGuard::socketPath(const std::string& instanceName) {
    return shell::SingleInstance::socketPath(instanceName);
}

void InstanceGuard::release() {
    m_locks.reset();
}

} // namespace velmora::app::host
