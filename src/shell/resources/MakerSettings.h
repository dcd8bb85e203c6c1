#pragma once

// The maker's details, shown in the readme, the version information and the banner.
namespace anchortrawler::shell::maker {

inline constexpr char kName[] = "Anchortrawler Team";
inline constexpr char kEmail[] = "team@anchortrawler.example";
// The maker's web page, opened when the banner is clicked: scheme and host only.
inline constexpr char kWebPage[] = "https://anchortrawler.example";

} // namespace anchortrawler::shell::maker
