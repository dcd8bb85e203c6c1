#include "pagescripts/ScriptCall.h"

#include <cstdio>
#include <utility>

namespace anchortrawler::pagescripts {

ScriptArgument::ScriptArgument(std::string literal)
    : m_literal(std::move(literal)) {}

ScriptArgument ScriptArgument::string(std::string_view text) {
    std::string literal;
    literal.reserve(text.size() + 2);
    literal += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
            literal += escape;
        } else {
            // UTF-8 goes through as it is: a JavaScript string literal may hold any character but the
            // quote, the backslash and the line breaks escaped above.
            literal += c;
        }
    }
    literal += '"';
    return ScriptArgument(std::move(literal));
}

ScriptArgument ScriptArgument::number(int value) {
    return ScriptArgument(std::to_string(value));
}

ScriptArgument ScriptArgument::boolean(bool value) {
    return ScriptArgument(value ? "true" : "false");
}

ScriptArgument ScriptArgument::enclosingArguments() {
    return ScriptArgument("arguments");
}

ScriptArgument ScriptArgument::call(std::string callExpression) {
    return ScriptArgument(std::move(callExpression));
}

ScriptArgument ScriptArgument::undefined() {
    return ScriptArgument("undefined");
}

std::string callExpression(std::string_view function, std::initializer_list<ScriptArgument> arguments) {
    std::string call(function);
    call += '(';
    const char *separator = "";
    for (const ScriptArgument &argument : arguments) {
        call += separator;
        call += argument.literal();
        separator = ", ";
    }
    call += ')';
    return call;
}

} // namespace anchortrawler::pagescripts
