// The profile of one build, chosen when the build-profile library is compiled.
#include "velmora/model/build-profile.h"

#ifndef VELMORA_BUILD_PROFILE
#error "VELMORA_BUILD_PROFILE names the build (see velmora/CMakeLists.txt)"
#endif

namespace velmora::model {

const BuildProfile& thisBuild() {
    return VELMORA_BUILD_PROFILE;
}

} // namespace velmora::model
