// The tests' few needs of the operating system, in their POSIX and Windows forms, so the test
// files themselves name no system call.
#pragma once

#include "SecureRandom.h"
#include "rcrypto.h"

#if defined(_WIN32)
#include <windows.h>
#include <aclapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

namespace testsystem
{

// A new, empty folder under the system's temporary folder, named prefix-<random>.
inline std::filesystem::path makeTempDir(const std::string& prefix)
{
    for (;;)
    {
        std::vector<uint8_t> tag(8);
        if (!secureRandom(tag.data(), tag.size()))
            return {};
        const auto dir = std::filesystem::temp_directory_path() / (prefix + "-" + rcrypto::hex(tag));
        std::error_code e;
        if (std::filesystem::create_directory(dir, e))
            return dir;
        if (e)
            return {};
    }
}

// True when a user other than the file's owner may read it: POSIX mode bits for group and others;
// on Windows an entry of the file's access list that lets an account other than the owner and
// the system itself (LocalSystem, which reads every file anyway) read it.
inline bool readableByOthers(const std::filesystem::path& file)
{
#if defined(_WIN32)
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(file.wstring().c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &list,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    bool others = list == nullptr; // no list at all admits everyone
    for (DWORD i = 0; list && i < list->AceCount && !others; ++i)
    {
        ACE_HEADER* entry = nullptr;
        if (!::GetAce(list, i, reinterpret_cast<void**>(&entry)) || entry->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(entry);
        const PSID who = reinterpret_cast<PSID>(&allowed->SidStart);
        others = (allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) && !::EqualSid(who, owner)
                 && !::IsWellKnownSid(who, WinLocalSystemSid);
    }
    ::LocalFree(descriptor);
    return others;
#else
    using std::filesystem::perms;
    return (std::filesystem::status(file).permissions() & (perms::group_read | perms::others_read)) != perms::none;
#endif
}

// While alive, the process has only `room` descriptors left to open (POSIX: a lowered
// RLIMIT_NOFILE, the rest taken). Windows sets no such limit on sockets, so there it takes
// nothing and engaged() is false.
class DescriptorShortage
{
public:
#if defined(_WIN32)
    static constexpr bool available = false;
    explicit DescriptorShortage(size_t) {}
    bool engaged() const { return false; }
#else
    static constexpr bool available = true;
    explicit DescriptorShortage(size_t room)
    {
        if (::getrlimit(RLIMIT_NOFILE, &old) != 0)
            return;
        rlimit tight = old;
        tight.rlim_cur = 64;
        if (::setrlimit(RLIMIT_NOFILE, &tight) != 0)
            return;
        lowered = true;
        for (int fd; (fd = ::dup(0)) >= 0;)
            hoard.push_back(fd);
        for (size_t i = 0; i < room && !hoard.empty(); ++i)
        {
            ::close(hoard.back());
            hoard.pop_back();
        }
    }
    ~DescriptorShortage()
    {
        for (int fd : hoard)
            ::close(fd);
        if (lowered)
            ::setrlimit(RLIMIT_NOFILE, &old);
    }
    bool engaged() const { return lowered && !hoard.empty(); }

private:
    rlimit old {};
    bool lowered = false;
    std::vector<int> hoard;
#endif
};

} // namespace testsystem
