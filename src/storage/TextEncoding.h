#pragma once

#include "storage/FileWriting.h"

#include <functional>
#include <string>
#include <string_view>

namespace anchortrawler::storage {

// The character set of the user's locale (nl_langinfo(CODESET) after setlocale(LC_ALL, "")), the
// counterpart of the active ANSI code page.
std::string localeCodeset();

// The character set of the user's locale as the process started with it: the first answer of
// localeCodeset(), kept. Qt switches LC_CTYPE to UTF-8 when the application object is created, so
// the start-up asks for it before that.
std::string userCodeset();

bool isUtf8Codeset(std::string_view codeset);

// The link list's text in `codeset`, in one conversion: characters the set cannot represent become
// a best-fit substitute where the converter has one, else "?". A UTF-8 set gets the byte-order mark
// EF BB BF first, and a lone surrogate becomes U+FFFD there.
std::string encodeForCodeset(std::u16string_view text, std::string_view codeset);

// A list's lines, each given in order to the visitor.
using LineVisitor = std::function<void(std::u16string_view line)>;
using LineSource = std::function<void(const LineVisitor &visit)>;

// The lines, each followed by CR LF, in `codeset`, as a file's content: the bytes encodeForCodeset
// gives for their joined text. In a UTF-8 set they are encoded line by line and given out in pieces
// of about a megabyte, so neither the joined text nor the whole encoding is held: for a list of a
// million links those are some 80 MB and 40 MB, beside the list and the engine while it is saved.
// Any other set is converted in one go over the joined text, as encodeForCodeset converts it.
FileContent encodedLines(LineSource lines, std::string codeset);

} // namespace anchortrawler::storage
