#include "companion/core/ProfileCookieStore.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace anchortrawler::companion {
namespace {

// A store of the shape Chromium keeps (the columns read, among others it has).
class ProfileCookieStoreTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/profile-cookies-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_path = m_folder + "/Cookies";
    }
    void TearDown() override {
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
    }
    void make(const std::string &rows) {
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &database), SQLITE_OK);
        const std::string script =
            "CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);"
            "CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key "
            "TEXT "
            "NOT NULL DEFAULT '', name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB DEFAULT '', "
            "path "
            "TEXT NOT NULL, expires_utc INTEGER NOT NULL, is_secure INTEGER NOT NULL, is_httponly INTEGER "
            "NOT "
            "NULL, last_access_utc INTEGER NOT NULL DEFAULT 0);" +
            rows;
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(database, script.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(database);
    }

    std::string m_folder;
    std::string m_path;
};

TEST_F(ProfileCookieStoreTest, ReadsTheLastingCookies) {
    // 13443607567000000 microseconds since 1601 is 1799133967 seconds since 1970.
    make(
        "INSERT INTO cookies(creation_utc, host_key, name, value, path, expires_utc, is_secure, is_httponly) "
        "VALUES (1, '127.0.0.1', 'login', 'secret', '/', 13443607567000000, 0, 1),"
        "(2, '.example.org', 'wide', 'w', '/docs', 13443607567000000, 1, 0),"
        "(3, 'example.org', 'session', 's', '/', 0, 0, 0);"
        "INSERT INTO cookies(creation_utc, host_key, name, value, encrypted_value, path, expires_utc, "
        "is_secure, "
        "is_httponly) VALUES (4, 'example.net', 'locked', '', x'763130', '/', 13443607567000000, 0, 0);");
    const ProfileCookieRead read = readProfileCookieStore(m_path);
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.encryptedLeftOut, 1);
    ASSERT_EQ(read.cookies.size(), 3u);
    EXPECT_EQ(read.cookies[0].domain, "127.0.0.1");
    EXPECT_FALSE(read.cookies[0].includeSubdomains);
    EXPECT_EQ(read.cookies[0].name, "login");
    EXPECT_EQ(read.cookies[0].value, "secret");
    EXPECT_EQ(read.cookies[0].expires, 1799133967);
    EXPECT_TRUE(read.cookies[0].httpOnly);
    EXPECT_FALSE(read.cookies[0].secure);
    EXPECT_EQ(read.cookies[1].domain, ".example.org");
    EXPECT_TRUE(read.cookies[1].includeSubdomains);
    EXPECT_EQ(read.cookies[1].path, "/docs");
    EXPECT_TRUE(read.cookies[1].secure);
    EXPECT_EQ(read.cookies[2].expires, 0);
}

TEST_F(ProfileCookieStoreTest, AMissingStoreHoldsNoCookie) {
    const ProfileCookieRead read = readProfileCookieStore(m_path);
    EXPECT_EQ(read.problem, "");
    EXPECT_TRUE(read.cookies.empty());
}

TEST_F(ProfileCookieStoreTest, AStoreOfAnotherShapeSaysWhy) {
    sqlite3 *database = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &database), SQLITE_OK);
    sqlite3_exec(database, "CREATE TABLE other(x INTEGER);", nullptr, nullptr, nullptr);
    sqlite3_close(database);
    const ProfileCookieRead read = readProfileCookieStore(m_path);
    EXPECT_NE(read.problem.find("no such table: cookies"), std::string::npos) << read.problem;
    EXPECT_TRUE(read.cookies.empty());
}

} // namespace
} // namespace anchortrawler::companion
