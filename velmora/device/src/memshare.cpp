// The shared-information library and one printer's block.
#include "velmora/device/memshare.h"

#include <cstring>
#include <vector>

#include "platform/os/loader.h"

namespace velmora::device {

namespace os = platform::os;

// Reaches one printer's shared block through a library loaded at run time. LoadedSharedInfo looks
// up the entry points and forwards calls to them; one that was not found answers 0, which
// SharedInfoBinding takes as failure. The binding holds the library and at most one share, and its
// open must succeed before the other methods have an effect: without a share they do nothing or
// return false or an empty string. A share is freed through the library, so it has to go first.
struct LoadedSharedInfo::Entries {
    os::Module module;
    LMSHARE_OPEN_BY_PRINTER getShare = nullptr;
    LMSHARE_OPEN_BY_PORT getShareEx = nullptr;
    LMSHARE_FREE freeShare = nullptr;
    LMSHARE_STATUS_CHANGE statusOn = nullptr;
    LMSHARE_STATUS_CHANGE statusOff = nullptr;
    BOOL (*setPrinterStatus)(LMSHARE_HANDLE, DWORD, DWORD, DWORD) = nullptr;
    BOOL (*setStatusCodeAll)(LMSHARE_HANDLE, const DWORD*, DWORD*) = nullptr;
    LMSHARE_GET_STATUS monitorStatus = nullptr;
    LMSHARE_GET_PASSWORD getPassword = nullptr;
    LMSHARE_SET_PASSWORD setPassword = nullptr;
};

// Constructor and destructor are defined here because m_entries needs the complete Entries type to
// destroy it.
LoadedSharedInfo::LoadedSharedInfo() = default;
LoadedSharedInfo::~LoadedSharedInfo() = default;

// A second call returns true at once, without looking at the name. The result says only that the
// library was loaded, not that all its entry points were found.
bool LoadedSharedInfo::load(std::string_view name) {
    if (isLoaded()) {
        return true;
    }
    // Filled on the side and moved into m_entries at the end, so a failed load leaves the object
    // as it was.
    auto entries = std::make_unique<Entries>();
    entries->module = os::Module(name);
    if (!entries->module) {
        return false;
    }
    const os::Module& m = entries->module;
    entries->getShare = m.symbol<LMSHARE_OPEN_BY_PRINTER>("GetShareInformation");
    entries->getShareEx = m.symbol<LMSHARE_OPEN_BY_PORT>("GetShareInformationEx");
    entries->freeShare = m.symbol<LMSHARE_FREE>("FreeShareInformation");
    entries->statusOn = m.symbol<LMSHARE_STATUS_CHANGE>("AP_ApplicationStatusOn");
    entries->statusOff = m.symbol<LMSHARE_STATUS_CHANGE>("AP_ApplicationStatusOff");
    entries->setPrinterStatus =
        m.symbol<BOOL (*)(LMSHARE_HANDLE, DWORD, DWORD, DWORD)>("AP_SetPrinterStatus");
    entries->setStatusCodeAll =
        m.symbol<BOOL (*)(LMSHARE_HANDLE, const DWORD*, DWORD*)>("AP_SetStatusCodeAll");
    entries->monitorStatus = m.symbol<LMSHARE_GET_STATUS>("LM_GetMonitorStatus");
    entries->getPassword = m.symbol<LMSHARE_GET_PASSWORD>("AP_GetDevicePassword");
    entries->setPassword = m.symbol<LMSHARE_SET_PASSWORD>("AP_SetDevicePassword");
    m_entries = std::move(entries);
    return true;
}

bool LoadedSharedInfo::isLoaded() const {
    return m_entries && m_entries->module;
}

// The share is freed first, since that call goes through m_entries. A null share gives 0, but the
// library is dropped all the same.
BOOL LoadedSharedInfo::unload(LMSHARE_HANDLE share) {
    const BOOL result = share ? FreeShareInformation(share) : 0;
    m_entries.reset();
    return result;
}

// Calls an entry point when the library and the entry point are there, else reports 0.
#define VELMORA_CALL(entry, ...) (m_entries && m_entries->entry ? m_entries->entry(__VA_ARGS__) : 0)

BOOL LoadedSharedInfo::GetShareInformation(const char* printer, LMSHARE_HANDLE* share) {
    return VELMORA_CALL(getShare, printer, share);
}
BOOL LoadedSharedInfo::GetShareInformationEx(const char* port, LMSHARE_HANDLE* share) {
    return VELMORA_CALL(getShareEx, port, share);
}
BOOL LoadedSharedInfo::FreeShareInformation(LMSHARE_HANDLE share) {
    return VELMORA_CALL(freeShare, share);
}
BOOL LoadedSharedInfo::AP_ApplicationStatusOn(LMSHARE_HANDLE share, DWORD bits, DWORD bits2) {
    return VELMORA_CALL(statusOn, share, bits, bits2);
}
BOOL LoadedSharedInfo::AP_ApplicationStatusOff(LMSHARE_HANDLE share, DWORD bits, DWORD bits2) {
    return VELMORA_CALL(statusOff, share, bits, bits2);
}
BOOL LoadedSharedInfo::AP_SetPrinterStatus(LMSHARE_HANDLE share, DWORD code, DWORD code2,
                                           DWORD online) {
    return VELMORA_CALL(setPrinterStatus, share, code, code2, online);
}
BOOL LoadedSharedInfo::AP_SetStatusCodeAll(LMSHARE_HANDLE share, const DWORD* codes, DWORD* count) {
    return VELMORA_CALL(setStatusCodeAll, share, codes, count);
}
BOOL LoadedSharedInfo::LM_GetMonitorStatus(LMSHARE_HANDLE share, DWORD* first, DWORD* second) {
    return VELMORA_CALL(monitorStatus, share, first, second);
}
BOOL LoadedSharedInfo::AP_GetDevicePassword(LMSHARE_HANDLE share, char* buffer, DWORD* size) {
    return VELMORA_CALL(getPassword, share, buffer, size);
}
BOOL LoadedSharedInfo::AP_SetDevicePassword(LMSHARE_HANDLE share, const char* password) {
    return VELMORA_CALL(setPassword, share, password);
}

#undef VELMORA_CALL

// The program's mark in the block: the value 2 in the word of busy applications.
constexpr DWORD kApplicationBits = 0;
constexpr DWORD kBusyBits = 2;

// Can be called again to bind another printer. The library is loaded on the first success and
// kept, so later calls do not use libraryName. A printer name takes precedence; the port is used
// only when that name is empty.
bool SharedInfoBinding::open(std::string_view libraryName, const std::string& port,
                             const std::string& printer) {
    if (!m_library) {
        m_library =
            m_environment.loadSharedInfo ? m_environment.loadSharedInfo(libraryName) : nullptr;
        if (!m_library) {
            return false;
        }
    }
    // The old share is given back before the new one is asked for, so a failed call leaves the
    // binding without a share.
    if (m_share) {
        m_library->FreeShareInformation(m_share);
        m_share = nullptr;
    }
    // Received in a local, so that m_share is set only when the call succeeded and also delivered
    // a handle.
    LMSHARE_HANDLE share = nullptr;
    const BOOL bound = printer.empty() ? m_library->GetShareInformationEx(port.c_str(), &share)
                                       : m_library->GetShareInformation(printer.c_str(), &share);
    if (!bound || !share) {
        return false;
    }
    m_share = share;
    return true;
}

// Can be called repeatedly. A later open loads the library again.
void SharedInfoBinding::close() {
    if (m_library && m_share) {
        m_library->FreeShareInformation(m_share);
    }
    m_share = nullptr;
    m_library.reset();
}

// True only when the query succeeds and its second word is not 0; the first word is ignored.
// LocalPortAccess::open relies on this to leave the port to the monitor.
bool SharedInfoBinding::isLmRunning() {
    if (!m_library || !m_share) {
        return false;
    }
    DWORD first = 0, second = 0;
    return m_library->LM_GetMonitorStatus(m_share, &first, &second) && second != 0;
}

void SharedInfoBinding::setAppRunning() {
    if (m_library && m_share) {
        m_library->AP_ApplicationStatusOn(m_share, kApplicationBits, kBusyBits);
    }
}

// Uses the same two words as setAppRunning, so that exactly the bits set there are cleared.
void SharedInfoBinding::clearAppRunning() {
    if (m_library && m_share) {
        m_library->AP_ApplicationStatusOff(m_share, kApplicationBits, kBusyBits);
    }
}

// Writes the status twice: as a code pair, then as a list of two parts, each closed by 0, with one
// more 0 at the end. Code 100 with a first entry of index 2 and code 200 gives 100, 200, 0, 100,
// 200, 0, 0. With no entries it is 100, 0, 100, 0, 0.
void SharedInfoBinding::setStatus(const STATUS_BUFFER& entry, DWORD online) {
    if (!m_library || !m_share) {
        return;
    }
    const STATUS_ENTRY* further = entry.entries;
    const DWORD code = entry.code;
    const bool secondIsTwo = further && further->index == 2;
    const DWORD code2 = secondIsTwo ? further->code : 0;
    m_library->AP_SetPrinterStatus(m_share, code, code2, online);

    std::vector<DWORD> codes{code};
    if (secondIsTwo) {
        codes.push_back(code2);
    }
    codes.push_back(0);
    // Entries after the first replace the repeated codes in the second part. If 300 and 400 follow
    // in the example, the list is 100, 200, 0, 300, 400, 0, 0.
    if (further && further->next) {
        for (const STATUS_ENTRY* e = further->next; e; e = e->next) {
            codes.push_back(e->code);
        }
    } else {
        codes.push_back(code);
        // A second code of 0 is left out here, as it would read as the end of the part.
        if (code2 != 0) {
            codes.push_back(code2);
        }
    }
    codes.push_back(0);
    codes.push_back(0);
    // Counts the zeros too: 7 for the example with two codes, 5 for the one without entries.
    DWORD count = static_cast<DWORD>(codes.size());
    m_library->AP_SetStatusCodeAll(m_share, codes.data(), &count);
}

std::string SharedInfoBinding::getDevicePassword() {
    if (!m_library || !m_share) {
        return {};
    }
    // The library is told 32 bytes although the buffer holds 36. Zero filling and the bounded
    // strnlen below let a password of the full 32 characters be read without a terminator.
    char buffer[36] = {};
    DWORD size = 32;
    if (!m_library->AP_GetDevicePassword(m_share, buffer, &size)) {
        return {};
    }
    return std::string(buffer, strnlen(buffer, 32));
}

bool SharedInfoBinding::setDevicePassword(const std::string& password) {
    if (!m_library || !m_share) {
        return false;
    }
    // An empty password is passed as a null pointer, not as an empty string.
    return m_library->AP_SetDevicePassword(m_share, password.empty() ? nullptr : password.c_str());
}

} // namespace velmora::device
