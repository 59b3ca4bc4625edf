// Device discovery as the setup engine runs it: the targets read from Brisolt.ini, the brand and
// model filters applied to each hit, and the inbox through which hits reach the user-interface
// thread. The discovery library reports hits on threads of its own; those threads only put the
// hit into the inbox and ask the user-interface thread, without waiting, to take it out. The
// printer list itself is only touched on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "printer-list.h"

namespace setup {

// The discovery targets: the address text (comma-separated IPv4 addresses, with the broadcast
// address when the local subnet is searched) and the USB switch.
struct DiscoveryTargets {
    std::string text;
    int usb = 0;
    bool operator==(const DiscoveryTargets&) const = default;
};

// The targets from the three [PrinterDiscovery_Info] values: the addresses (the whole list, however
// long), then "255.255.255.255" when localSubnet is not 0 (after a comma unless the text is
// empty).
DiscoveryTargets makeDiscoveryTargets(const std::string& addresses, int localSubnet, int usb);

// The target text as the discovery library takes it: each address (the parts between commas;
// empty parts are none) followed by a NUL, and an empty entry at the end. The list stays within
// the DISCOVERY_TARGETS_MAX bytes the library reads: addresses that would pass it are left out
// whole, and counted into *leftOut (when given) with the addresses in *listed.
std::string discoveryTargetList(const std::string& text, size_t* leftOut = nullptr,
                                size_t* listed = nullptr);

// The brand filter: with an empty destination every hit passes; else by maker flag: 0 passes
// for "QOR", 1 for "OEM", 2 and -1 never, any other value always.
bool brandAccepted(const std::string& destination, int makerFlag);

// The model filter: with an empty model list every hit passes; else the model must occur in the
// list followed by "," or by the list's end (after an occurrence followed by another character
// the search goes on from the second character after it).
bool modelAccepted(const std::string& modelList, const std::string& model);

// What a hit is checked against; fixed for the length of one discovery.
struct DiscoveryFilter {
    std::string destination; // Brisolt.ini [App_Info] Destination
    std::string modelList;   // the [Target] key names joined with ","
    bool accepts(const DiscoveredPrinter& printer) const {
        return (destination.empty() || brandAccepted(destination, printer.makerFlag)) &&
               modelAccepted(modelList, printer.model);
    }
};

// A printer record from a discovery record of the discovery library (devfinder's
// DISCOVERY_RECORD): type words and texts copied, each text cut to a printer field; status 0 and
// no share.
DiscoveredPrinter printerFromRecord(const void* record);

// Hits on their way from the discovery threads to the user-interface thread. Any thread may
// offer a hit; the inbox keeps the hits that pass the filter and, when none was pending, asks the
// poster to run a drain on the user-interface thread. The drain hands every pending hit to the
// consumer in the order they came. After close() nothing reaches the consumer any more.
class HitInbox : public std::enable_shared_from_this<HitInbox> {
public:
    using Consumer = std::function<void(DiscoveredPrinter&&)>;
    // Runs a function later on the user-interface thread without waiting for it.
    using Poster = std::function<void(std::function<void()>)>;

    HitInbox(Consumer consumer, Poster poster);

    // A new discovery: the filter its hits are checked against; pending hits are dropped.
    void begin(DiscoveryFilter filter);
    // From any thread: keeps a hit that passes the filter.
    void offer(DiscoveredPrinter printer);
    // On the user-interface thread: hands every pending hit to the consumer.
    void drain();
    // Drops what is pending and stops every later delivery.
    void close();

private:
    Consumer m_consumer;
    Poster m_poster;
    std::mutex m_mutex;
    DiscoveryFilter m_filter;
    std::vector<DiscoveredPrinter> m_pending;
    bool m_drainPosted = false;
    bool m_closed = false;
};

} // namespace setup
