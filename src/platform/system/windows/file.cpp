#include "platform/system/file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/system/win_error.h"

namespace orv::platform {

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t fromHandle(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

std::int32_t systemError() {
    return static_cast<std::int32_t>(GetLastError());
}

DWORD chunkOf(std::size_t size) {
    return size > static_cast<std::size_t>(UINT_MAX / 2) ? UINT_MAX / 2 : static_cast<DWORD>(size);
}

}  // namespace

File File::openRead(const std::filesystem::path& path, std::int32_t& error) {
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open (access denied).
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = systemError();
        return File();
    }
    File file(fromHandle(handle));
    // A pipe, a console or another device opens by name too: only a file of a disk is read.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        error = ERROR_INVALID_PARAMETER;
        return File();
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) == FALSE) {
        error = systemError();
        return File();
    }
    error = 0;
    file.m_size = static_cast<std::uint64_t>(size.QuadPart);
    return file;
}

File File::createTruncate(const std::filesystem::path& path, std::int32_t& error) {
    // Others may read the log while it is written.
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? systemError() : 0;
    return handle == INVALID_HANDLE_VALUE ? File() : File(fromHandle(handle));
}

File File::createNew(const std::filesystem::path& path, std::int32_t& error) {
    // CREATE_NEW fails on anything at the name, a link too; FILE_FLAG_OPEN_REPARSE_POINT keeps a link
    // from being followed in any case.
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? systemError() : 0;
    return handle == INVALID_HANDLE_VALUE ? File() : File(fromHandle(handle));
}

bool File::isExistsError(std::int32_t error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

std::ptrdiff_t File::read(std::span<std::byte> buffer) {
    DWORD got = 0;
    if (ReadFile(handleOf(m_handle), buffer.data(), chunkOf(buffer.size()), &got, nullptr) == FALSE) {
        m_error = systemError();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t File::write(std::span<const std::byte> bytes) {
    DWORD written = 0;
    if (WriteFile(handleOf(m_handle), bytes.data(), chunkOf(bytes.size()), &written, nullptr) == FALSE) {
        m_error = systemError();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(written);
}

void File::close() noexcept {
    if (m_handle != kNone) {
        CloseHandle(handleOf(std::exchange(m_handle, kNone)));
    }
}

std::FILE* File::releaseToStream(const char* mode) {
    if (m_handle == kNone) {
        return nullptr;
    }
    // The translation of line ends belongs to the descriptor.
    const bool binary = std::string_view(mode).find('b') != std::string_view::npos;
    const int fd = _open_osfhandle(m_handle, _O_WRONLY | (binary ? _O_BINARY : _O_TEXT));
    if (fd < 0) {
        m_error = ERROR_INVALID_HANDLE;
        close();
        return nullptr;
    }
    m_handle = kNone;  // the descriptor owns the handle now
    std::FILE* stream = _fdopen(fd, mode);
    if (stream == nullptr) {
        m_error = ERROR_INVALID_HANDLE;
        _close(fd);
    }
    return stream;
}

std::FILE* openFileStream(const std::filesystem::path& path, const char* mode) {
    const std::string narrow(mode);
    const std::wstring wideMode(narrow.begin(), narrow.end());  // modes are ASCII
    return _wfopen(path.c_str(), wideMode.c_str());
}

bool flushStreamToDisk(std::FILE* stream) {
    if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
        return false;
    }
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    return handle != -1 && FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) != FALSE;
}

bool flushFolderToDisk(const std::filesystem::path& folder) {
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, and flushes only with the right to write.
    const HANDLE handle = CreateFileW(folder.empty() ? L"." : folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool flushed = FlushFileBuffers(handle) != FALSE;
    CloseHandle(handle);
    return flushed;
}

bool flushWrittenFilesToDisk(std::span<const std::filesystem::path> folders,
                             std::span<const std::filesystem::path> files) {
    bool flushed = true;
    for (const std::filesystem::path& path : files) {
        const HANDLE handle =
            CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            flushed = (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && flushed;
            continue;
        }
        flushed = FlushFileBuffers(handle) != FALSE && flushed;
        CloseHandle(handle);
    }
    // The replacements were written through; the folders' entries as far as the file system allows.
    for (const std::filesystem::path& folder : folders) {
        static_cast<void>(flushFolderToDisk(folder));
    }
    return flushed;
}

std::FILE* openFullDiskStreamForTests() {
    // The writing end of a pipe whose reading end is gone: every write fails.
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (CreatePipe(&reader, &writer, nullptr, 0) == FALSE) {
        return nullptr;
    }
    CloseHandle(reader);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(writer);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        _close(fd);
    }
    return stream;
}

std::int32_t removeFile(const std::filesystem::path& path) {
    // DeleteFileW removes a symbolic link itself, never its target.
    return DeleteFileW(path.c_str()) != FALSE ? 0 : systemError();
}

std::int32_t replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // A reader that has the target open without sharing its deletion (as the C library opens files) holds
    // the replacement off until it closes: a reader of the file is never long, so the replacement is tried
    // again for a while before it counts as failed.
    constexpr int kTries = 200;
    constexpr DWORD kPauseMs = 5;
    std::int32_t error = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
            FALSE) {
            return 0;
        }
        error = systemError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION &&
            error != ERROR_LOCK_VIOLATION) {
            break;
        }
        Sleep(kPauseMs);
    }
    return error;
}

const std::error_category& fileErrorCategory() {
    return windowsErrorCategory();
}

std::string fileErrorText(std::int32_t error) {
    return std::to_string(error) + " (" + windowsErrorCategory().message(error) + ")";
}

}  // namespace orv::platform
