#include "PhoneSystem.h"

#if defined(_WIN32)
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace simphone
{
namespace
{

void (*stopRequested)() = nullptr;
void (*countRequested)() = nullptr;

} // namespace

#if defined(_WIN32)

namespace
{

// Paths are UTF-8 inside the program; Windows takes them as UTF-16.
std::wstring wide(const std::string& text)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring& text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The Windows form of mode 0600: a protected access list (nothing inherited from the folder) that
// admits the current user alone. Without it a file takes the folder's list, which in a shared
// folder lets every user read it.
struct OwnerOnly
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    OwnerOnly()
    {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        LPWSTR sid = nullptr;
        if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
            && ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid))
        {
            const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
            ::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
            ::LocalFree(sid);
        }
        ::CloseHandle(token);
    }
    ~OwnerOnly() { ::LocalFree(descriptor); }
};

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    if (stopRequested)
        stopRequested();
    // For a closing console the process ends when this returns: give the main loop its moment
    // to stop the phone (it wakes every 20 ms; the system allows five seconds).
    if (event == CTRL_CLOSE_EVENT)
        ::Sleep(2000);
    return TRUE;
}

} // namespace

// %APPDATA% is the roaming profile's folder, readable by its user (and the system's
// administrators) only, so the folders made in it need no rights of their own.
std::string defaultPairingFile()
{
    const wchar_t* appData = ::_wgetenv(L"APPDATA");
    if (!appData || !*appData)
        return {};
    const std::wstring dir = std::wstring(appData) + L"\\tolva-phone";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    return utf8(dir + L"\\pairings.json");
}

bool replaceFilePrivately(const std::string& path, const std::string& text)
{
    const std::wstring target = wide(path), tmp = wide(path + ".tmp");
    const OwnerOnly access;
    if (!access.descriptor)
        return false;
    SECURITY_ATTRIBUTES attributes {sizeof attributes, access.descriptor, FALSE};
    const HANDLE f = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = ::WriteFile(f, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    ok = ::FlushFileBuffers(f) && ok;
    ok = ::CloseHandle(f) && ok;
    // std::rename does not replace an existing file on Windows; MoveFileEx does, in one step.
    if (!ok || !::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        ::DeleteFileW(tmp.c_str());
        return false;
    }
    return true;
}

// The Windows C runtime has no line buffering (_IOLBF is full buffering there): unbuffered, each
// printf goes out whole.
void flushEachLine() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

// Windows has no SIGUSR1: the count is asked for only where it does.
void onSystemRequests(void (*stop)(), void (*count)())
{
    stopRequested = stop;
    countRequested = count;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

#else

namespace
{

void onStopSignal(int)
{
    if (stopRequested)
        stopRequested();
}

void onCountSignal(int)
{
    if (countRequested)
        countRequested();
}

} // namespace

std::string defaultPairingFile()
{
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        return {};
    ::mkdir(base.c_str(), 0700);
    const std::string dir = base + "/tolva-phone";
    ::mkdir(dir.c_str(), 0700);
    return dir + "/pairings.json";
}

bool replaceFilePrivately(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0)
    {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

void flushEachLine() { std::setvbuf(stdout, nullptr, _IOLBF, 0); }

void onSystemRequests(void (*stop)(), void (*count)())
{
    stopRequested = stop;
    countRequested = count;
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGUSR1, onCountSignal);
}

#endif

} // namespace simphone
