// The table of builds.
#include "velmora/model/build-profile.h"

namespace velmora::model {

const BuildProfile* findBuildProfile(std::string_view id) {
    for (const BuildProfile& build : kAllBuilds) {
        if (build.id == id) {
            return &build;
        }
    }
    return nullptr;
}

} // namespace velmora::model
