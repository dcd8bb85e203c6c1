#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace anchortrawler::pagescripts {

// One argument of a page script's function, as JavaScript source text: the values reach the script
// as arguments, never spliced into its code.
class ScriptArgument {
public:
    // A string literal; `text` is UTF-8.
    static ScriptArgument string(std::string_view text);
    static ScriptArgument number(int value);
    static ScriptArgument boolean(bool value);
    // The arguments of the function the call is written in, for values that are objects of the
    // page (handed over by the engine) and have no literal.
    static ScriptArgument enclosingArguments();
    // What another call expression of these scripts gives (a reader one script makes for another).
    static ScriptArgument call(std::string callExpression);
    static ScriptArgument undefined();

    const std::string &literal() const { return m_literal; }

private:
    explicit ScriptArgument(std::string literal);

    std::string m_literal;
};

// The expression that calls `function` (the text of a function expression) with `arguments`, for an
// engine that runs a text rather than a function and its arguments.
std::string callExpression(std::string_view function, std::initializer_list<ScriptArgument> arguments);

} // namespace anchortrawler::pagescripts
