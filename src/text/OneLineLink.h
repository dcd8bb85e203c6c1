#pragma once

#include <string>
#include <string_view>

namespace anchortrawler::text {

// A link as exactly one line of text, for output read a line (or a NUL-ended record) at a time. An
// address the URL parser rejected reaches us as the page wrote it; here every control character (C0,
// DEL, C1), the line and paragraph separators, and the white space it begins with are
// percent-encoded as their UTF-8 bytes (%0A, %C2%85, %20 ...), the way a URL serialiser encodes
// them, so that no link spans two lines or begins like an option line of a download manager. Every
// other character stays as it was.
std::u16string oneLineLink(std::u16string_view link);
// The control characters alone percent-encoded, as oneLineLink encodes them: for a message that
// quotes an address in the middle of its line.
std::u16string withControlsEncoded(std::u16string_view text);
// Whether oneLineLink would give the link back unchanged.
bool isOneLineLink(std::u16string_view link);
// The same, appended in UTF-8 (a lone surrogate becomes U+FFFD, as in appendUtf8).
void appendOneLineLinkUtf8(std::string &out, std::u16string_view link);

} // namespace anchortrawler::text
