// Discovery targets, hit filters and the hit inbox.
#include "discovery.h"

#include "devfinder/devfinder.h"

namespace setup {

// Builds the target list for a discovery, then filters and queues the printers it finds.
// printerFromRecord() turns a library record into a printer, HitInbox::offer() checks it against
// the current filter and queues it, and a posted drain() hands the queue to the consumer. The
// mutex guards the filter, the queue and both flags; the poster and the consumer are called
// without it. The inbox must be owned by a shared_ptr, and begin() does not reopen a closed one.
DiscoveryTargets makeDiscoveryTargets(const std::string& addresses, int localSubnet, int usb) {
    DiscoveryTargets targets;
    targets.text = addresses;
    if (localSubnet != 0) {
        if (!targets.text.empty()) {
            targets.text += ',';
        }
        targets.text += "255.255.255.255";
    }
    targets.usb = usb;
    return targets;
}

std::string discoveryTargetList(const std::string& text, size_t* leftOut, size_t* listed) {
    std::string list;
    size_t left = 0;
    size_t all = 0;
    for (size_t pos = 0; pos <= text.size();) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        if (comma > pos) {
            // Counts left-out addresses too, but no empty parts: "a,,b" counts 2 and gives a, NUL,
            // b, NUL, NUL.
            ++all;
            // Room for this address, its NUL and the closing empty entry.
            if (left == 0 && list.size() + (comma - pos) + 2 <= DISCOVERY_TARGETS_MAX) {
                list.append(text, pos, comma - pos);
                list.push_back('\0');
            } else {
                // Once one address is left out, every later one is too, even a short one, so the
                // list is an unbroken start of the text.
                ++left;
            }
        }
        pos = comma + 1;
    }
    if (list.empty()) {
        list.push_back('\0');
    }
    list.push_back('\0');
    if (leftOut) {
        *leftOut = left;
    }
    if (listed) {
        *listed = all;
    }
    return list;
}

bool brandAccepted(const std::string& destination, int makerFlag) {
    switch (makerFlag) {
    case 0:
        return destination == "QOR";
    case 1:
        return destination == "OEM";
    case 2:
    case -1:
        return false;
    default:
        return true;
    }
}

bool modelAccepted(const std::string& modelList, const std::string& model) {
    if (modelList.empty()) {
        return true;
    }
    // For "AB" in "ABC,AB" the first match is followed by "C", so the search resumes at index 3
    // and finds the entry at 4, which ends the list.
    size_t from = 0;
    while (from <= modelList.size()) {
        size_t at = modelList.find(model, from);
        if (at == std::string::npos) {
            return false;
        }
        size_t end = at + model.size();
        if (end == modelList.size() || modelList[end] == ',') {
            return true;
        }
        from = end + 1;
    }
    return false;
}

DiscoveredPrinter printerFromRecord(const void* data) {
    const auto* record = static_cast<const DISCOVERY_RECORD*>(data);
    DiscoveredPrinter printer;
    printer.type = record->type;
    printer.subtype = record->subtype;
    printer.makerFlag = record->makerFlag;
    printer.address = printerField(record->address);
    printer.model = printerField(record->model);
    printer.manufacturer = printerField(record->manufacturer);
    printer.extra = printerField(record->extra);
    printer.description = printerField(record->description);
    return printer;
}

HitInbox::HitInbox(Consumer consumer, Poster poster)
    : m_consumer(std::move(consumer)), m_poster(std::move(poster)) {}

void HitInbox::begin(DiscoveryFilter filter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_filter = std::move(filter);
    // m_drainPosted stays as it is: a drain still queued serves the new hits.
    m_pending.clear();
}

void HitInbox::offer(DiscoveredPrinter printer) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || !m_filter.accepts(printer)) {
            return;
        }
        m_pending.push_back(std::move(printer));
        post = !m_drainPosted;
        m_drainPosted = true;
    }
    // Posted outside the lock, since a poster that ran the work at once would lock m_mutex again
    // in drain().
    if (post) {
        // The posted work keeps the inbox alive; it does nothing once the inbox is closed.
        std::weak_ptr<HitInbox> self = weak_from_this();
        m_poster([self] {
            if (auto inbox = self.lock()) {
                inbox->drain();
            }
        });
    }
}

void HitInbox::drain() {
    std::vector<DiscoveredPrinter> hits;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared under the same lock as the swap, so a hit offered after it posts a new drain.
        m_drainPosted = false;
        if (m_closed) {
            return;
        }
        hits.swap(m_pending);
    }
    for (DiscoveredPrinter& hit : hits) {
        m_consumer(std::move(hit));
    }
}

void HitInbox::close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    m_pending.clear();
}

} // namespace setup
