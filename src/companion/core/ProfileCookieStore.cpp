#include "companion/core/ProfileCookieStore.h"

#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

namespace anchortrawler::companion {

namespace {

// Chromium counts microseconds since 1601-01-01.
constexpr std::int64_t kEpochDeltaSeconds = 11644473600;

std::string columnText(sqlite3_stmt *statement, int column) {
    const unsigned char *text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char *>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

} // namespace

ProfileCookieRead readProfileCookieStore(const std::string &databasePath) {
    ProfileCookieRead read;
    struct stat st {};
    if (stat(databasePath.c_str(), &st) != 0)
        return read; // no page has set a lasting cookie yet
    sqlite3 *database = nullptr;
    if (sqlite3_open_v2(databasePath.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        read.problem = databasePath + ": " + (database ? sqlite3_errmsg(database) : "cannot be opened");
        sqlite3_close(database);
        return read;
    }
    sqlite3_busy_timeout(database, 2000);
    sqlite3_stmt *statement = nullptr;
    const char *query =
        "SELECT host_key, name, value, length(encrypted_value), path, expires_utc, is_secure, "
        "is_httponly FROM cookies";
    if (sqlite3_prepare_v2(database, query, -1, &statement, nullptr) != SQLITE_OK) {
        read.problem = databasePath + ": " + sqlite3_errmsg(database);
        sqlite3_close(database);
        return read;
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        Cookie cookie;
        cookie.domain = columnText(statement, 0);
        cookie.includeSubdomains = !cookie.domain.empty() && cookie.domain.front() == '.';
        cookie.name = columnText(statement, 1);
        cookie.value = columnText(statement, 2);
        if (cookie.value.empty() && sqlite3_column_int64(statement, 3) > 0) {
            ++read.encryptedLeftOut;
            continue;
        }
        cookie.path = columnText(statement, 4);
        const std::int64_t expires = sqlite3_column_int64(statement, 5);
        cookie.expires = expires > 0 ? std::max<std::int64_t>(1, expires / 1000000 - kEpochDeltaSeconds) : 0;
        cookie.secure = sqlite3_column_int(statement, 6) != 0;
        cookie.httpOnly = sqlite3_column_int(statement, 7) != 0;
        read.cookies.push_back(std::move(cookie));
    }
    if (step != SQLITE_DONE) {
        read.problem = databasePath + ": " + sqlite3_errmsg(database);
        read.cookies.clear();
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return read;
}

} // namespace anchortrawler::companion
