// The font configuration read beside the window system's set-up.
#include "font-setup.h"

#include <dlfcn.h>

namespace shell {

FontSetUp::FontSetUp() {
    // The font library Qt's GUI module is linked with, as loaded already: its set-up is safe on
    // any thread, and a second call (Qt's own) finds it done.
    void* fonts = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (fonts == nullptr) {
        return;
    }
    using Init = int (*)();
    auto init = reinterpret_cast<Init>(::dlsym(fonts, "FcInit"));
    if (init == nullptr) {
        ::dlclose(fonts);
        return;
    }
    m_thread = std::thread([fonts, init] {
        init();
        ::dlclose(fonts);
    });
}

FontSetUp::~FontSetUp() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace shell
