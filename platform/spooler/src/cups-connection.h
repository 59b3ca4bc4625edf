// One connection to the CUPS server for the length of a call.
#pragma once

#include <cups/cups.h>

namespace platform::spooler {

class CupsConnection {
public:
    // Connects to the server the CUPS environment names, waiting at most kRequestTimeoutMs.
    CupsConnection();
    ~CupsConnection();
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;
    explicit operator bool() const { return m_http != nullptr; }
    http_t* get() const { return m_http; }

private:
    http_t* m_http = nullptr;
};

} // namespace platform::spooler
