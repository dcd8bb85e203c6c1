#include "storage/FileReplacement.h"

#include "storage/FileWriting.h"
#include "storage/WorkingDirectory.h"
#include "system/ErrorText.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace anchortrawler::storage {

namespace {

[[noreturn]] void throwCreateError(const std::string &fullPath, int err) {
    throw FileCreateError("Cannot create file \"" + fullPath + "\". " + system::describeError(err));
}

[[noreturn]] void throwWriteError() {
    throw StreamWriteError("Stream write error");
}

std::string randomSuffix() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char raw[10];
    std::size_t got = 0;
    while (got < sizeof raw) {
        const ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got < sizeof raw) {
        // No random source: the clock and the process id still keep concurrent writers apart,
        // and O_EXCL with a retry covers any collision.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                                  (static_cast<unsigned long long>(getpid()) << 32) ^
                                  static_cast<unsigned long long>(now.tv_sec);
        for (std::size_t i = got; i < sizeof raw; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            raw[i] = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string suffix;
    for (unsigned char byte : raw)
        suffix.push_back(alphabet[byte % (sizeof alphabet - 1)]);
    return suffix;
}

std::string folderOf(const std::string &name) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return name.substr(0, slash);
}

// Makes the rename itself durable; the file is already in place, so a failure here is not one.
void syncFolder(const std::string &name) {
    const int fd = open(folderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}

// The folder would not take a temporary file, but the file itself may still be written: truncate
// and write it where it is. Its earlier content is gone once the write has begun, as with any
// program that writes a file in place.
void writeInPlace(const std::string &name, const std::string &fullPath, const FileContent &content,
                  int folderError, std::optional<mode_t> mode) {
    // O_NOFOLLOW: never write through a link planted meanwhile. O_NONBLOCK: a FIFO put in the
    // file's place fails the open instead of waiting for a reader.
    const int fd = open(name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throwCreateError(fullPath, errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        throwCreateError(fullPath, folderError);
    }
    if (mode && fchmod(fd, *mode) != 0) {
        const int err = errno;
        close(fd);
        throwCreateError(fullPath, err);
    }
    const bool written = writeAllContent(fd, content) && (fsync(fd) == 0 || errno == EINVAL);
    const bool closed = close(fd) == 0;
    if (!written || !closed)
        throwWriteError();
}

} // namespace

namespace {

void replaceFileWholeWithMode(const std::string &name, const FileContent &content,
                              std::optional<mode_t> mode) {
    const std::string fullPath = fullPathOf(name);

    struct stat st {};
    bool regularFile = false;
    if (lstat(name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throwCreateError(fullPath, EISDIR);
        if (isMarkedReadOnly(name))
            throwCreateError(fullPath, EACCES);
        regularFile = S_ISREG(st.st_mode);
    } else if (errno != ENOENT) {
        throwCreateError(fullPath, errno);
    }

    std::string tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = name + "." + randomSuffix() + ".tmp";
        // 0666 less the umask: the result is an ordinary file, like one created in place.
        fd =
            open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode.value_or(0666));
        if (fd < 0 && errno != EEXIST) {
            const int err = errno;
            // Only a folder's permissions refusing the new name; a read-only or full file system
            // would refuse the write in place as well.
            if ((err == EACCES || err == EPERM) && regularFile) {
                writeInPlace(name, fullPath, content, err, mode);
                return;
            }
            throwCreateError(fullPath, err);
        }
    }
    if (fd < 0)
        throwCreateError(fullPath, EEXIST);

    // EINVAL from fsync: a file system that cannot sync; the bytes were written all the same.
    const bool written = writeAllContent(fd, content) && (fsync(fd) == 0 || errno == EINVAL);
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(tempName.c_str());
        throwWriteError();
    }

    if (rename(tempName.c_str(), name.c_str()) != 0) {
        const int err = errno;
        unlink(tempName.c_str());
        throwCreateError(fullPath, err);
    }
    syncFolder(name);
}

} // namespace

bool isMarkedReadOnly(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const uid_t euid = geteuid();
    if (euid == 0)
        return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // The first class that applies decides, as the kernel's own check does.
    if (st.st_uid == euid)
        return (st.st_mode & S_IWUSR) == 0;
    bool inGroup = st.st_gid == getegid();
    if (!inGroup) {
        const int count = getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<std::size_t>(count));
            const int got = getgroups(count, groups.data());
            for (int i = 0; i < got && !inGroup; ++i)
                inGroup = groups[static_cast<std::size_t>(i)] == st.st_gid;
        }
    }
    if (inGroup)
        return (st.st_mode & S_IWGRP) == 0;
    return (st.st_mode & S_IWOTH) == 0;
}

std::string fullPathOf(const std::string &name) {
    if (!name.empty() && name.front() == '/')
        return name;
    const auto joined = [&name](std::string folder) {
        if (folder.empty() || folder.back() != '/')
            folder.push_back('/');
        return folder + name;
    };
    const std::string folder = workingDirectoryPath();
    if (!folder.empty())
        return joined(folder);
    // A deleted working directory has no path any more; the one it had is still the one to name.
    if (errno == ENOENT && !rememberedWorkingDirectory().empty())
        return joined(rememberedWorkingDirectory());
    return name;
}

void replaceFileWhole(const std::string &name, std::string_view bytes) {
    replaceFileWhole(name, contentOf(bytes));
}

void replaceFileWhole(const std::string &name, const FileContent &content) {
    replaceFileWholeWithMode(name, content, std::nullopt);
}

void replaceFileWhole(const std::string &name, std::string_view bytes, mode_t mode) {
    replaceFileWholeWithMode(name, contentOf(bytes), mode);
}

} // namespace anchortrawler::storage
