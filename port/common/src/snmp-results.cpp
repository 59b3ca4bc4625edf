// The Win32 codes for the SNMP client's error-status and post answers.
#include "portsupport/snmp-results.h"

#include "platform/os/lasterror.h"

namespace portsupport {

using namespace platform::os;

DWORD errorOfSnmpStatus(int32_t status) {
    switch (status) {
    case 0:
        return 0;
    case 1:
        return kErrorInsufficientBuffer; // tooBig
    case 2:
        return kErrorSnmpNoSuchName;
    case 3:
        return kErrorInvalidParameter; // badValue
    case 4:
        return kErrorWriteFault; // readOnly
    case 6:
        return kErrorAccessDenied; // noAccess
    case 7:
        return kErrorSnmpWrongType;
    default:
        // The SNMPv2 set errors (wrongLength ... inconsistentName) are bad values too.
        return status >= 8 && status <= 18 ? static_cast<DWORD>(kErrorInvalidParameter)
                                           : kErrorSnmpGeneral;
    }
}

DWORD errorOfSnmpPost(int32_t answer) {
    switch (answer) {
    case -1:
    case -8:
        return kErrorSnmpBadAddress;
    case -5:
    case -6:
    case -7:
        return kErrorInvalidParameter;
    case -4:
        return kErrorOpenFailed;
    case -3:
        return kErrorNotEnoughMemory;
    case -2:
        return kErrorInvalidHandle;
    default:
        return kErrorSnmpGeneral;
    }
}

} // namespace portsupport
