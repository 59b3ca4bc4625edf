// The suite folder of a dispatcher test: the built suite with a machine registry of its own and
// no CUPS server (unless the test starts one), optionally with the scripted kind libraries in
// place of every series' kind libraries, and the dispatcher calls.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "dvlink/dvlink.h"
#include "platform/os/loader.h"
#include "platform/os/registry.h"
#include "testsupport/temp-suite.h"

namespace legacytest {

// The kind library files of every series.
inline const char* const kKindFiles[] = {
    "libvqdfa102.so", "libvqlpt102.so", "libvqusb100.so", "libmfpio100.so",
    "libvqult100.so", "libvqdfa112.so", "libvqlpt112.so", "libvqusb110.so",
    "libmfpio110.so", "libvqult110.so", "libvqdfa061.so", "libvqlpt060.so",
    "libvqusb060.so", "libmfpio060.so", "libvqult060.so", "libsnmplegacy.so"};

// Replaces one environment variable while the object lives and puts the earlier state back at the
// end. Two objects for the same name have to end in reverse order of their making, or the older
// value is not the one left in place.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::string& value) : m_name(name) {
        // The old text is copied before setenv runs, because setenv may invalidate the pointer
        // getenv returned. An unset variable leaves m_old empty, which is not the same as a
        // variable set to "".
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvironmentValue() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly over a value set in between.
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The member order matters: both environment values are built from the suite folder's path, so
// m_suite comes first. On destruction the variables are restored before the folder object goes.
class LegacySuite {
public:
    explicit LegacySuite(bool fakeKinds = true)
        : m_registry("VERIRID_MACHINE_REGISTRY",
                     (m_suite.path() / "registry-machine.ini").string()),
          m_cups("CUPS_SERVER", (m_suite.path() / "no-cups-here.sock").string()) {
        // One fake module stands in under every file name of the list, so whichever series a
        // dispatcher belongs to, it finds the fake.
        if (fakeKinds)
            for (const char* file : kKindFiles)
                m_suite.addModule("dvlinkfakekind", file);
    }

    testsupport::TempSuite& suite() { return m_suite; }

    // A PrinterDriverData value of a printer.
    static void setDriverValue(const std::string& printer, const std::string& name, DWORD value) {
        // No suite object is passed, so the value lands in the test's own registry only while a
        // LegacySuite is alive.
        platform::os::registry::setValue(platform::os::Hive::LocalMachine,
                                         "System\\CurrentControlSet\\Control\\Print\\Printers\\" +
                                             printer + "\\PrinterDriverData",
                                         name, platform::os::RegistryValue::dword(value));
    }

private:
    testsupport::TempSuite m_suite;
    EnvironmentValue m_registry;
    EnvironmentValue m_cups;
};

// Carries a pointer as a slot number. The object behind it must stay alive until the call returns.
inline UINT_PTR slot(const void* p) {
    return reinterpret_cast<UINT_PTR>(p);
}

// A loaded dispatcher and its one entry.
class Dispatcher {
public:
    explicit Dispatcher(const char* name) : m_module(name) {
        m_call = m_module.symbol<PFN_DVLINK_DeviceIO_IF>("DeviceIO_IF");
    }
    // Check this before the first call, since the call methods go through m_call without testing
    // it.
    explicit operator bool() const { return m_call != nullptr; }

    LONG call(DWORD code, HANDLE handle, UINT_PTR* slots) const {
        return m_call(code, handle, slots);
    }

    LONG open(DWORD mode, const char* printer, const char* port, HANDLE* handle,
              const void* block = nullptr) const {
        // The open code has no handle yet, so the handle argument carries the mode as a number and
        // the new handle comes back through the third slot.
        UINT_PTR s[8] = {slot(printer), slot(port), slot(handle), slot(block), 0, 0, 0, 0};
        return m_call(DVLINK_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR{mode}), s);
    }
    LONG close(HANDLE handle) const { return m_call(DVLINK_CODE_CLOSE, handle, nullptr); }
    LONG write(HANDLE handle, const std::string& data, DWORD* written, DWORD timeoutMs) const {
        // The size and the timeout travel by value, while the data and the written count travel as
        // addresses.
        UINT_PTR s[] = {slot(data.data()), data.size(), slot(written), timeoutMs};
        return m_call(DVLINK_CODE_WRITE_DATA, handle, s);
    }
    LONG read(HANDLE handle, char* buffer, DWORD size, DWORD* got, DWORD timeoutMs) const {
        UINT_PTR s[] = {slot(buffer), size, slot(got), timeoutMs};
        return m_call(DVLINK_CODE_READ_DATA, handle, s);
    }
    LONG status(HANDLE handle, BYTE* status) const {
        UINT_PTR s[] = {slot(status)};
        return m_call(DVLINK_CODE_READ_STATUS, handle, s);
    }
    LONG deviceId(HANDLE handle, char* buffer, DWORD size, DWORD* length, DWORD timeoutMs) const {
        UINT_PTR s[] = {slot(buffer), size, slot(length), timeoutMs};
        return m_call(DVLINK_CODE_GET_DEVICE_ID, handle, s);
    }

private:
    platform::os::Module m_module;
    PFN_DVLINK_DeviceIO_IF m_call = nullptr;
};

} // namespace legacytest
