// The user's rights and names: administrator membership, login name and host name.
#include "platform/os/security.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "nss-lookup.h"
#include "platform/os/profile.h"

namespace platform::os {

namespace {
// Answers who the process runs as: whether its effective user counts as an administrator, and what
// that user and the host are called. The administrator check takes its group from the settings,
// turns the name into a group id, and tries the process's own ids before asking the user database.
// Nothing is kept between calls. Failed lookups give the default group, false or an empty string.
constexpr const char* kDefaultAdministratorGroup = "lpadmin";
}

std::string administratorGroup() {
    try {
        std::string group = profileString("platform.ini", "Security", "AdministratorGroup");
        return group.empty() ? kDefaultAdministratorGroup : group;
    } catch (...) {
        return kDefaultAdministratorGroup;
    }
}

bool isAdministrator() {
    // Root qualifies before any lookup, so it does not matter whether the configured group exists.
    if (::geteuid() == 0) {
        return true;
    }
    try {
        std::string groupName = administratorGroup();
        struct group gr = {};
        struct group* foundGroup = nullptr;
        std::vector<char> buffer;
        // getgrnam_r returns 0 with a null result when there is no such group, so both outcomes
        // are tested.
        if (detail::lookupWithGrowingBuffer(buffer,
                                            [&](char* data, size_t size) {
                                                return ::getgrnam_r(groupName.c_str(), &gr, data,
                                                                    size, &foundGroup);
                                            }) != 0 ||
            !foundGroup) {
            return false;
        }
        const gid_t adminGid = foundGroup->gr_gid;
        // POSIX leaves open whether getgroups includes the effective group, so it is compared on
        // its own.
        if (::getegid() == adminGid) {
            return true;
        }
        // The process's own groups, then the group database (a membership granted since login).
        int count = ::getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(count));
            // The second result replaces the count; a failure gives -1, which skips the loop and
            // leaves the answer to the database.
            count = ::getgroups(count, groups.data());
            for (int i = 0; i < count; ++i) {
                if (groups[static_cast<size_t>(i)] == adminGid) {
                    return true;
                }
            }
        }
        struct passwd pw = {};
        struct passwd* foundUser = nullptr;
        std::vector<char> pwBuffer;
        // pw_name points into pwBuffer, which must therefore live until getgrouplist is done.
        if (detail::lookupWithGrowingBuffer(pwBuffer,
                                            [&](char* data, size_t size) {
                                                return ::getpwuid_r(::geteuid(), &pw, data, size,
                                                                    &foundUser);
                                            }) != 0 ||
            !foundUser) {
            return false;
        }
        int n = 64;
        std::vector<gid_t> groups(static_cast<size_t>(n));
        // With too small an array getgrouplist returns -1 and stores the needed count in n: a user
        // in 100 groups fails at 64, then fits after the resize.
        while (::getgrouplist(foundUser->pw_name, foundUser->pw_gid, groups.data(), &n) < 0) {
            groups.resize(static_cast<size_t>(n));
        }
        for (int i = 0; i < n; ++i) {
            if (groups[static_cast<size_t>(i)] == adminGid) {
                return true;
            }
        }
        return false;
    } catch (...) {
        return false;
    }
}

std::string userName() {
    try {
        struct passwd pw = {};
        struct passwd* found = nullptr;
        std::vector<char> buffer;
        if (detail::lookupWithGrowingBuffer(buffer,
                                            [&](char* data, size_t size) {
                                                return ::getpwuid_r(::geteuid(), &pw, data, size,
                                                                    &found);
                                            }) == 0 &&
            found) {
            return found->pw_name;
        }
        return {};
    } catch (...) {
        return {};
    }
}

std::string hostName() {
    char name[256] = {};
    // The last byte is held back and stays zero, so a cut name is still terminated.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

} // namespace platform::os
