// Every exchange of Tintora with the device: one Devora call per operation, with the timing of
// Brisolt.ini, inside the shared-information guard (no call while the printer's language monitor
// works with the port; the operation mark set around it).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "devora/devora.h"
#include "revision.h"

namespace tintora {

// Shows a wait cursor for the time of a device call (installed by the UI; none by default).
using WaitCursorHook = std::function<void(bool on)>;
void setWaitCursorHook(WaitCursorHook hook);

// The hue and saturation of an asynchronous read, the hue already in the screen's sign.
struct ColourTexts {
    std::string hue;
    std::string saturation;
};

// Cuts a colour answer (the hue answer, CR LF, a form feed, the saturation answer, CR LF) into
// its two values, each at most 15 characters, and turns the hue's sign over ("0" stays "0").
ColourTexts parseColourAnswer(std::string_view text);

// A colour value text as a number: an optional "-" and one to maxDigits digits, within -100 to
// 100 (the device's answer has at most three digits; an edit field may hold leading zeros).
std::optional<int> colourValue(const std::string& text, size_t maxDigits = 3);

// Fires once on the UI thread when an asynchronous colour read has ended: the values, or
// nothing when the read failed (or its answer holds no usable value).
using ColourReadHandler = std::function<void(std::optional<ColourTexts>)>;

class DeviceAccess {
public:
    virtual ~DeviceAccess() = default;
    // The firmware query: fills the program state's revision. True when the exchange succeeded,
    // a reply came and it parsed.
    virtual bool readRevision(const std::string& address);
    // Starts the asynchronous colour read; the handler fires once when it ends. False, with no
    // device traffic and no call of the handler, when the guard or the device library refuses.
    virtual bool startColourRead(const std::string& address, ColourReadHandler handler);
    // Writes hue and saturation (screen sign).
    virtual bool setColour(const std::string& address, const std::string& hue,
                           const std::string& saturation);
    // Reads the 28 density values; true when all came.
    virtual bool readDensityParams(const std::string& address, SCANNER_DENSITY_PARAMS& out);
    // Downloads a density table; reply gets the device's answer (at most 255 characters).
    virtual bool sendDensityTable(const std::string& address, const void* table, int32_t size,
                                  std::string& reply);
};

// The asynchronous read still waiting for its answer, if any: forgets it, so that a late answer
// only clears the operation mark. For a read whose answer is given up.
void abandonColourRead();

// Forgets a read still waiting and closes the shared-information handle (at the program's end;
// a late answer then touches neither).
void closeSharedInfo();

// The end of the read the way the device library reports it (for tests).
void deliverColourAnswer(const char* text, int32_t length);

} // namespace tintora
