// The engine's device part: the device library (Devora) loaded by name around each device
// operation, its exports bound while it is loaded, and the asynchronous read in flight with the
// kind of the last read. A Framework owns one (Framework::device()); the operations on the device
// are the framework's and the engine's (EngineHooks).
#pragma once

#include <atomic>
#include <memory>

#include "devora/devora.h"
#include "engine/protocol.h"
#include "memshare/memshare.h"

namespace engine {

class Framework;
class Settings;

// The device library's exports, bound by name while it is loaded (null when missing).
struct DevoraApi {
    PFN_Devora_PrinterIsDiscovering printerIsDiscovering = nullptr;
    PFN_Devora_StartPrinterDiscovery startPrinterDiscovery = nullptr;
    PFN_Devora_StopPrinterDiscovery stopPrinterDiscovery = nullptr;
    PFN_Devora_OpenDevice openDevice = nullptr;
    PFN_Devora_CloseDevice closeDevice = nullptr;
    PFN_Devora_ReadList getEMailGroupAndItem = nullptr;
    PFN_Devora_ReadList getEMailGroup = nullptr;
    PFN_Devora_SetGroups setEMailGroup = nullptr;
    PFN_Devora_ReadList getEMailItem = nullptr;
    PFN_Devora_SetItems setEMailItem = nullptr;
    PFN_Devora_ReadList getFaxGroupAndItem = nullptr;
    PFN_Devora_ReadList getFaxGroup = nullptr;
    PFN_Devora_SetGroups setFaxGroup = nullptr;
    PFN_Devora_ReadList getFaxItem = nullptr;
    PFN_Devora_SetItems setFaxItem = nullptr;
    PFN_Devora_ReadList getProfileItem = nullptr;
    PFN_Devora_SetProfileItem setProfileItem = nullptr;
    PFN_Devora_SetProfileItemVer2 setProfileItemVer2 = nullptr;
    PFN_Devora_PinIDSettingIsEnable pinIdSettingIsEnable = nullptr;
    PFN_Devora_ReadList getPinItem = nullptr;
    PFN_Devora_SetPinItem setPinItem = nullptr;
    PFN_Devora_PasswordCertification passwordCertification = nullptr;
    PFN_Devora_GetPassword getPassword = nullptr;
    PFN_Devora_SetPassword setPassword = nullptr;
    PFN_Devora_DataSendReceive dataSendReceive = nullptr;
    PFN_Devora_GetDeviceStatus getDeviceStatus = nullptr;
    PFN_Devora_WorkerIsRunning workerIsRunning = nullptr;
};

class DeviceBinding {
public:
    // The asynchronous read in flight: the framework it belongs to (null once that framework let
    // go of it, so a late callback is ignored) and whether Devora's worker still runs.
    struct ReadWorker {
        std::atomic<Framework*> owner{nullptr};
        std::atomic<bool> running{false};
        MEMSHARE_HANDLE* otherShare = nullptr; // the handle of another device being read
    };

    // settings: the suite file that names the library.
    explicit DeviceBinding(const Settings& settings) : m_settings(settings) {}

    // Loads the library and binds its exports, first waiting (boundedly) for a worker that has
    // called back to leave it; false when a read still runs in it or it cannot be loaded.
    bool load();
    // Frees the library unless a read still runs inside it; false when it was not loaded or
    // stays loaded.
    bool unload();
    // Lets go of the library without freeing it (a read still running keeps it loaded).
    void forget();
    bool loaded() const { return m_module != nullptr; }
    const DevoraApi& api() const { return m_api; }

    // True from the start of an asynchronous read until Devora calls back.
    bool readRunning() const { return m_worker && m_worker->running.load(); }
    // Lets go of the current read (a late callback is then ignored) and starts a fresh one for
    // owner.
    void resetWorker(Framework* owner);
    ReadWorker& worker() { return *m_worker; }
    const std::shared_ptr<ReadWorker>& sharedWorker() const { return m_worker; }
    int readKind() const { return m_readKind; }
    void setReadKind(int kind) { m_readKind = kind; }

private:
    const Settings& m_settings;
    HMODULE m_module = nullptr;
    DevoraApi m_api;
    int m_readKind = 0;
    std::shared_ptr<ReadWorker> m_worker;
};

} // namespace engine
