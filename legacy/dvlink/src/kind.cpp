// The kind registry, the open in progress, and the transfer memory every kind but the parallel
// kind with driver memory and the SNMP kind keeps as movable global memory.
#include "kind.h"

#include <cstring>
#include <map>
#include <mutex>

#include "baselib/link.h"
#include "platform/os/lasterror.h"
#include "platform/os/loader.h"
#include "platform/os/log.h"

namespace dvlink {
namespace {

namespace gmem = portsupport::gmem;

constexpr DWORD kClaimedByAnother = 20001;
constexpr DWORD kClaimShared = 20002;

std::map<DWORD, const Kind*>& kinds() {
    static std::map<DWORD, const Kind*> table;
    return table;
}

// Libraries loaded once for the process (the USB kind's), by module name.
HMODULE processWideModule(const char* library) {
    static std::mutex lock;
    static std::map<std::string, HMODULE> loaded;
    std::lock_guard guard(lock);
    if (auto it = loaded.find(library); it != loaded.end())
        return it->second;
    HMODULE module = platform::os::loadModule(library);
    if (module)
        loaded.emplace(library, module);
    return module;
}

// The live block a memory slot names, or null.
HANDLE liveBlock(UINT_PTR value) {
    HANDLE block = reinterpret_cast<HANDLE>(value);
    return block && gmem::isLive(block) ? block : nullptr;
}

bool fits(HANDLE block, UINT_PTR offset, UINT_PTR length) {
    const std::size_t size = gmem::globalSize(block);
    return offset <= size && length <= size - offset;
}

// Codes 6 and 7: the bytes at the offset, which must lie inside an unlocked block. toBlock: code
// 6, from the source into the block.
LONG copyMemory(UINT_PTR* s, bool toBlock) {
    HANDLE block = liveBlock(s[0]);
    if (!block)
        return DVLINK_MEMORY_FAILED;
    DWORD* count = slotPointer<DWORD>(s, 4);
    if (count)
        *count = 0;
    void* other = slotPointer<void>(s, 2);
    if (!other)
        return 0;
    if (gmem::globalFlags(block) & gmem::kLockCountMask)
        return DVLINK_MEMORY_BUSY;
    if (!fits(block, s[1], s[3]))
        return DVLINK_BAD_ARGUMENT;
    gmem::Locked<char> data(block);
    if (toBlock)
        std::memcpy(data.get() + s[1], other, s[3]);
    else
        std::memcpy(other, data.get() + s[1], s[3]);
    *count = static_cast<DWORD>(s[3]);
    return 0;
}

} // namespace

UINT_PTR slot(const void* p) {
    return reinterpret_cast<UINT_PTR>(p);
}

void registerKind(DWORD number, const Kind& kind) {
    kinds()[number] = &kind;
}

const Kind* findKind(DWORD number) {
    auto it = kinds().find(number);
    return it == kinds().end() ? nullptr : it->second;
}

LONG portNumberOf(const char* port) {
    for (const char* c = port; c && *c; ++c)
        if (*c >= '1' && *c <= '9')
            return *c - '0';
    return -1;
}

void releaseClaim(const char* port, DWORD claimFlag) {
    baselib::unregOpenPort(port, claimFlag);
}

PendingOpen::PendingOpen(const OpenRequest& request, std::size_t innerSize, DWORD claimFlag)
    : m_request(request), m_innerSize(innerSize), m_claimFlag(claimFlag) {}

PendingOpen::~PendingOpen() {
    if (m_module)
        platform::os::freeModule(m_module);
    if (m_block)
        gmem::globalFree(m_block);
    if (m_claimed)
        releaseClaim(m_request.port.c_str(), m_claimFlag);
}

LONG PendingOpen::claim(bool acceptShared) {
    const DWORD answer = baselib::regOpenPort(m_request.port.c_str(), m_claimFlag);
    if (answer == kClaimedByAnother)
        return DVLINK_PORT_CLAIMED;
    if (answer != 0 && !(acceptShared && answer == kClaimShared))
        return static_cast<LONG>(answer);
    m_claimed = true;
    return 0;
}

LONG PendingOpen::allocate() {
    const std::size_t offset = innerOffsetFor(m_request.printer.size(), m_request.port.size());
    m_block = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, offset + m_innerSize);
    if (!m_block)
        return DVLINK_NO_MEMORY;
    Device d(m_block);
    HandleHeader& h = d.header();
    h.innerOffset = static_cast<DWORD>(offset);
    h.kind = m_request.kind;
    h.innerSize = static_cast<DWORD>(m_innerSize);
    char* names = reinterpret_cast<char*>(&h + 1);
    std::memcpy(names, m_request.printer.c_str(), m_request.printer.size() + 1);
    std::memcpy(names + m_request.printer.size() + 1, m_request.port.c_str(),
                m_request.port.size() + 1);
    return 0;
}

LONG PendingOpen::load(const char* library, const char* entry, bool processWide) {
    HMODULE module = processWide ? processWideModule(library) : platform::os::loadModule(library);
    if (!module) {
        platform::os::logMessage(platform::os::LogLevel::Warning, "dvlink",
                                 std::string("kind library ") + library +
                                     " does not load: " + platform::os::moduleLoadError());
        return DVLINK_LIBRARY_MISSING;
    }
    if (!processWide)
        m_module = module;
    m_entry = platform::os::moduleSymbol(module, entry);
    if (!m_entry)
        return DVLINK_LIBRARY_MISSING;
    Device d(m_block);
    d.header().module = m_module;
    d.header().entry = m_entry;
    return 0;
}

HANDLE PendingOpen::release() {
    HANDLE block = m_block;
    m_block = nullptr;
    m_module = nullptr;
    m_claimed = false;
    return block;
}

LONG Kind::memoryAlloc(const Device&, UINT_PTR* s) const {
    HANDLE block = gmem::globalAlloc(gmem::kMoveable | gmem::kZeroInit, s[1]);
    if (!block)
        return DVLINK_NO_MEMORY;
    *slotPointer<HANDLE>(s, 0) = block;
    if (DWORD* size = slotPointer<DWORD>(s, 2))
        *size = static_cast<DWORD>(s[1]);
    return 0;
}

LONG Kind::memoryReAlloc(const Device&, UINT_PTR* s) const {
    HANDLE* holder = slotPointer<HANDLE>(s, 0);
    HANDLE block = liveBlock(slot(*holder));
    if (!block)
        return DVLINK_MEMORY_FAILED;
    HANDLE resized = gmem::globalReAlloc(block, s[1], 0);
    if (!resized)
        return platform::os::lastError() == platform::os::kErrorBusy ? DVLINK_MEMORY_BUSY
                                                                     : DVLINK_NO_MEMORY;
    *holder = resized;
    if (DWORD* size = slotPointer<DWORD>(s, 2))
        *size = static_cast<DWORD>(s[1]);
    return 0;
}

LONG Kind::memoryFree(const Device&, UINT_PTR* s) const {
    HANDLE* holder = slotPointer<HANDLE>(s, 0);
    HANDLE block = holder ? liveBlock(slot(*holder)) : nullptr;
    if (!block)
        return DVLINK_MEMORY_FAILED;
    DWORD* bytes = slotPointer<DWORD>(s, 1);
    const std::size_t size = gmem::globalSize(block);
    if (!bytes || *bytes == 0 || *bytes == size) {
        if (gmem::globalFree(block))
            return DVLINK_MEMORY_BUSY;
        *holder = nullptr;
        return 0;
    }
    if (*bytes > size)
        return DVLINK_MEMORY_FAILED;
    HANDLE shrunk = gmem::globalReAlloc(block, size - *bytes, 0);
    if (!shrunk)
        return DVLINK_NO_MEMORY;
    *holder = shrunk;
    *bytes = static_cast<DWORD>(size - *bytes);
    return 0;
}

LONG Kind::writeMemory(const Device&, UINT_PTR* s) const {
    return copyMemory(s, true);
}

LONG Kind::readMemory(const Device&, UINT_PTR* s) const {
    return copyMemory(s, false);
}

} // namespace dvlink
