// A second process for the claim tests: opens a port through the port call, prints
// "OPEN <result>" and holds the port until it is killed.
#include <unistd.h>

#include <cstdio>

#include "platform/os/loader.h"
#include "portaccess/portaccess.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    platform::os::Module dispatcher("PORTACCESS.DLL");
    auto call = dispatcher.symbol<PFN_DeviceIO_IF>("DeviceIO_IF");
    if (!call) {
        std::printf("OPEN load-failed\n");
        return 1;
    }
    HANDLE handle = nullptr;
    UINT_PTR slots[] = {0, reinterpret_cast<UINT_PTR>(argv[1]),
                        reinterpret_cast<UINT_PTR>(&handle)};
    const DWORD result =
        call(DEVIO_CODE_OPEN, reinterpret_cast<HANDLE>(UINT_PTR{DEVIO_MODE_AUTO}), slots);
    std::printf("OPEN %u\n", result);
    std::fflush(stdout);
    for (;;)
        ::pause();
}
