// The state the program's parts share for the whole run: the command line, the language modules
// every text comes from, the shared-information handle of the device's port and the firmware
// revision. One instance per process, as the device library's callback has no other way in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lang/ids.h"
#include "memshare/memshare.h"
#include "platform/os/wintypes.h"
#include "revision.h"

namespace tintora {

// The shared-information block of the device's port, opened for the device address with the
// model's target name as the library key.
class SharedInfo {
public:
    SharedInfo() = default;
    ~SharedInfo();
    SharedInfo(const SharedInfo&) = delete;
    SharedInfo& operator=(const SharedInfo&) = delete;

    // Opens the block; false (and no handle) for an empty model or address, a model without a
    // target name, or a failed open.
    bool open(const std::string& model, const std::string& address);
    void close();
    bool isOpen() const { return m_handle != nullptr; }

    // The guard around a device call: true when the handle exists, the language monitor does
    // not work with the port and the operation mark was set.
    bool beginOperation();
    // Clears the operation mark (nothing without a handle).
    void endOperation();

private:
    MEMSHARE_HANDLE* m_handle = nullptr;
};

struct ProgramState {
    std::string model;
    std::optional<std::string> target; // the model's target name
    std::string address;               // the device address
    HMODULE dialogModule = nullptr;
    HMODULE stringModule = nullptr;
    SharedInfo shared;
    Revision revision;
};

// The process's state.
ProgramState& programState();

// Text id of the string module, "" when it is missing.
std::string loadText(UINT id);

// A message box with texts by number, through the UI services; its answer.
int showBox(HWND owner, UINT textId, UINT captionId, uint32_t style);

// Captions of the boxes.
inline constexpr UINT kCaptionInfo = lang::kStringColourAdjustment;
inline constexpr UINT kCaptionWarning = lang::kStringWarning;

// An OK box with a text by number: a warning (caption 3002) or an information (caption 164).
void showWarning(HWND owner, UINT textId);
void showInformation(HWND owner, UINT textId);
// A warning that a file could not be written: the text of the id with its two "%s" given the
// file's path and the reason, the thread's last error as the failed write left it.
void showFileNotWritten(HWND owner, UINT textId, const std::string& path);

} // namespace tintora
