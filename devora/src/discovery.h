// Device discovery through the discovery library, ended by the host's timer.
#pragma once

namespace devora {

// True from a successful start until the discovery library has been released again.
bool discoveryActive();

} // namespace devora
