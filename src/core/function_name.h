#pragma once
// QV_HERE: the name of the function it is written in, as log lines and notices name it
// ("Class::method", or "function" outside a class), made by the compiler from the function's
// own signature, so that it cannot go stale when the function is renamed or moved. In a
// lambda it names the function the lambda is written in; in a constructor "Class::Class".

#include <array>
#include <cstddef>
#include <string_view>

namespace function_name {

// The position after the bracket that closes the one at `open` (a '<' or '('), scanning back
// from `close`: the start of the bracketed part that ends at `close`.
constexpr std::size_t openingBracket(std::string_view text, std::size_t close) {
    const char closing = text[close];
    const char opening = closing == ')' ? '(' : '<';
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (text[i] == closing) ++depth;
        else if (text[i] == opening && --depth == 0) return i;
    }
    return 0;
}

// "Class::method" from a compiler's pretty signature ("R ns::Class::method(args) const",
// "ns::Class::Class(args)", "R ns::Class::method(args)::<lambda()>", "R f(args) [with T = ...]").
// The class is the component before the method when it starts with a capital letter, as the
// program's classes do (namespaces do not).
constexpr std::string_view shortName(std::string_view signature) {
    std::string_view s = signature;
    if (const std::size_t lambda = s.find("::<lambda"); lambda != std::string_view::npos) s = s.substr(0, lambda);
    if (const std::size_t with = s.find(" [with "); with != std::string_view::npos) s = s.substr(0, with);
    // Drop trailing qualifiers, then the argument list.
    while (!s.empty() && s.back() != ')') s.remove_suffix(1);
    if (!s.empty()) s = s.substr(0, openingBracket(s, s.size() - 1));
    // Template arguments of the function itself.
    if (!s.empty() && s.back() == '>') s = s.substr(0, openingBracket(s, s.size() - 1));
    // The return type ends at the last space outside brackets ("operator()" has none).
    int depth = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<' || s[i] == '(') ++depth;
        else if (s[i] == '>' || s[i] == ')') --depth;
        else if (s[i] == ' ' && depth == 0 && s.substr(0, i).find("operator") == std::string_view::npos) begin = i + 1;
    }
    s = s.substr(begin);
    const std::size_t last = s.rfind("::");
    if (last == std::string_view::npos || last == 0) return s;
    const std::size_t previous = s.rfind("::", last - 1);
    const std::string_view owner = previous == std::string_view::npos ? s.substr(0, last) : s.substr(previous + 2, last - previous - 2);
    const bool isClass = !owner.empty() && owner.front() >= 'A' && owner.front() <= 'Z';
    return isClass ? s.substr(last - owner.size()) : s.substr(last + 2);
}

// A name as a NUL-terminated constant.
template <std::size_t N>
struct FixedName {
    std::array<char, N + 1> text{};
    constexpr explicit FixedName(std::string_view name) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
};

}  // namespace function_name

#define QV_HERE_OF(signature)                                                                         \
    ([]() -> const char* {                                                                            \
        static constexpr std::string_view qvName = ::function_name::shortName(signature);              \
        static constexpr ::function_name::FixedName<qvName.size()> qvFixed{qvName};                    \
        return qvFixed.text.data();                                                                    \
    }())
#define QV_HERE QV_HERE_OF(__PRETTY_FUNCTION__)
