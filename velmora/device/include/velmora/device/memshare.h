// The shared-information block of the printer's port, kept by the shared-information library of
// the build's series: the program stays off the port while the language monitor works with it,
// marks its own use (the value 2 in the block's word of busy applications), publishes the
// printer status of every reply, and keeps the device password, per user, for the other tools.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "velmora/device/libraries.h"

namespace velmora::device {

// The library and its entry points, bound by name; an entry point it lacks does nothing and
// reports 0, as does every call while no library is loaded.
class LoadedSharedInfo : public SharedInfoLibrary {
public:
    LoadedSharedInfo();
    ~LoadedSharedInfo() override;
    // Loads the library by name and binds its entry points; a loaded library stays as it is.
    bool load(std::string_view name);
    bool isLoaded() const;
    // Releases the share, then frees the library; the result of FreeShareInformation.
    BOOL unload(LMSHARE_HANDLE share);

    BOOL GetShareInformation(const char* printer, LMSHARE_HANDLE* share) override;
    BOOL GetShareInformationEx(const char* port, LMSHARE_HANDLE* share) override;
    BOOL FreeShareInformation(LMSHARE_HANDLE share) override;
    BOOL AP_ApplicationStatusOn(LMSHARE_HANDLE share, DWORD bits, DWORD bits2) override;
    BOOL AP_ApplicationStatusOff(LMSHARE_HANDLE share, DWORD bits, DWORD bits2) override;
    BOOL AP_SetPrinterStatus(LMSHARE_HANDLE share, DWORD code, DWORD code2, DWORD online) override;
    BOOL AP_SetStatusCodeAll(LMSHARE_HANDLE share, const DWORD* codes, DWORD* count) override;
    BOOL LM_GetMonitorStatus(LMSHARE_HANDLE share, DWORD* first, DWORD* second) override;
    BOOL AP_GetDevicePassword(LMSHARE_HANDLE share, char* buffer, DWORD* size) override;
    BOOL AP_SetDevicePassword(LMSHARE_HANDLE share, const char* password) override;

private:
    struct Entries;
    std::unique_ptr<Entries> m_entries;
};

// One printer's block.
class SharedInfoBinding {
public:
    explicit SharedInfoBinding(DeviceEnvironment& environment) : m_environment(environment) {}
    virtual ~SharedInfoBinding() { close(); }
    SharedInfoBinding(const SharedInfoBinding&) = delete;
    SharedInfoBinding& operator=(const SharedInfoBinding&) = delete;

    // Loads the library (once) and binds the block: by printer name when one is given, else by
    // port name. False when the library or the block cannot be had.
    bool open(std::string_view libraryName, const std::string& port, const std::string& printer);
    void close();
    bool isBound() const { return m_share != nullptr; }

    // True while the language monitor works with the port.
    bool isLmRunning();
    void setAppRunning();
    void clearAppRunning();
    // Publishes a parsed printer status.
    void setStatus(const STATUS_BUFFER& entry, DWORD online);
    // The kept device password (UTF-8); empty when none is kept.
    std::string getDevicePassword();
    // Keeps the device password (UTF-8; at most 31 bytes, the block refuses longer ones); an
    // empty text forgets it.
    bool setDevicePassword(const std::string& password);

private:
    DeviceEnvironment& m_environment;
    std::unique_ptr<SharedInfoLibrary> m_library;
    LMSHARE_HANDLE m_share = nullptr;
};

} // namespace velmora::device
