// Named shared memory blocks backed by <runtimeFolder>/map-<escaped name>.
//
// OFD byte locks on the file:
//   byte 0  read-locked by every holder while it has the block open (presence);
//   byte 1  write-locked while a process opens the block, so that the "am I alone" test and the
//           re-initialisation that follows it never race with another opener.
// An opener that can write-lock byte 0 is alone: the previous holders are gone (perhaps killed),
// so it cuts the file to nothing and grows it again, which zero-fills the block, and then turns
// its write lock into the read lock of presence. A holder that closes the block and finds itself
// alone the same way (under byte 1) cuts the file to nothing, so that what the block held (a
// device password, say) does not stay at rest in the runtime folder after its last user.
#include "platform/os/mapping.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/lasterror.h"
#include "posix-util.h"

namespace platform::os {

using detail::LockKind;
using detail::UniqueFd;

namespace {

constexpr off_t kPresenceByte = 0;
constexpr off_t kOpenByte = 1;
constexpr uint32_t kOpenWaitMs = 5'000;

// Empties the block's file when the closing holder is its last one, after an opener under way
// (which then finds the block alive). The locks taken here stay until the caller closes the
// descriptor right after, so an opener that comes meanwhile finds itself alone and re-initialises
// the block instead of taking the emptied file for a live one.
void wipeWhenLast(int fd) noexcept {
    if (detail::waitByteLock(fd, kOpenByte, LockKind::Write, kOpenWaitMs) == 1 &&
        detail::tryByteLock(fd, kPresenceByte, LockKind::Write) == 1) {
        int wiped = ::ftruncate(fd, 0);
        (void)wiped; // a file that stays is re-initialised by the next opener
    }
}

class MappingImpl final : public SharedMapping {
public:
    MappingImpl(UniqueFd fd, void* data, std::size_t size)
        : m_fd(std::move(fd)), m_data(data), m_size(size) {}
    ~MappingImpl() override {
        ::munmap(m_data, m_size);
        wipeWhenLast(m_fd.get());
    }
    void* data() const override { return m_data; }
    std::size_t size() const override { return m_size; }

private:
    UniqueFd m_fd; // keeps the presence lock while open
    void* m_data;
    std::size_t m_size;
};

// Sizes the file for a holder that found itself alone (fresh, zero-filled) or not (grown only
// when smaller than asked, keeping the contents).
bool prepareFile(int fd, std::size_t size, bool alone) {
    if (alone) {
        return ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    if (static_cast<std::size_t>(st.st_size) < size) {
        return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    return true;
}

} // namespace

SharedMapping::~SharedMapping() = default;

std::unique_ptr<SharedMapping> SharedMapping::open(std::string_view name, std::size_t size,
                                                   bool* existed) {
    try {
        if (existed) {
            *existed = false;
        }
        if (name.empty() || size == 0) {
            setLastError(kErrorInvalidParameter);
            return nullptr;
        }
        UniqueFd fd = detail::openRuntimeObjectFile("map-", name, true);
        if (!fd.valid()) {
            return nullptr;
        }
        int r = detail::waitByteLock(fd.get(), kOpenByte, LockKind::Write, kOpenWaitMs);
        if (r != 1) {
            if (r == 0) {
                setLastError(kErrorWaitTimeout);
            } else {
                detail::setLastErrorFromErrno();
            }
            return nullptr;
        }
        int alone = detail::tryByteLock(fd.get(), kPresenceByte, LockKind::Write);
        bool ok = alone >= 0 && prepareFile(fd.get(), size, alone == 1) &&
                  detail::tryByteLock(fd.get(), kPresenceByte, LockKind::Read) == 1;
        int err = errno;
        detail::tryByteLock(fd.get(), kOpenByte, LockKind::Unlock);
        if (!ok) {
            detail::setLastErrorFromErrno(err);
            return nullptr;
        }
        void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (data == MAP_FAILED) {
            detail::setLastErrorFromErrno();
            return nullptr;
        }
        if (existed) {
            *existed = alone == 0;
        }
        setLastError(alone == 0 ? kErrorAlreadyExists : kErrorSuccess);
        return std::make_unique<MappingImpl>(std::move(fd), data, size);
    } catch (...) {
        setLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
}

} // namespace platform::os
