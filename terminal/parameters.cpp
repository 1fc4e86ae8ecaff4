// SPDX-License-Identifier: MIT
#include "terminal/parameters.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

// Before <term.h>, which defines every capability name as a macro.
#include <curses.h>
#include <term.h>

namespace con {

namespace {

// The string being made; tputs hands its bytes to a plain function.
std::string* sink = nullptr;
int to_sink(int c)
{
    sink->push_back(static_cast<char>(c));
    return c;
}

// The library's stack: popping an empty one gives 0.
class Stack {
public:
    bool push(int v)
    {
        if (size_ == values_.size())
            return false;
        values_[size_++] = v;
        return true;
    }
    int pop() { return size_ > 0 ? values_[--size_] : 0; }

private:
    std::array<int, 20> values_{};
    std::size_t size_ = 0;
};

// Past a %t whose condition is false (else_too) or a %e: `p` stands after
// the operator; returns where the library goes on, after the %e or the %;
// that closes this level. Like the library, it looks at nothing but % and
// the character after it.
const char* skip_branch(const char* p, bool else_too)
{
    int level = 0;
    while (*p) {
        if (*p == '%') {
            ++p;
            if (*p == '?')
                ++level;
            else if (*p == ';') {
                if (level == 0)
                    return p + 1;
                --level;
            } else if (*p == 'e' && level == 0 && else_too)
                return p + 1;
        }
        if (*p)
            ++p;
    }
    return p;
}

// Applies a binary operator to x (pushed first) and y; false if `op` is none.
bool binary(char op, int x, int y, int& result)
{
    // Wrapped as the library's C int arithmetic wraps.
    const auto wrap = [](long long v) { return static_cast<int>(static_cast<unsigned>(v)); };
    switch (op) {
    case '+': result = wrap(static_cast<long long>(x) + y); return true;
    case '-': result = wrap(static_cast<long long>(x) - y); return true;
    case '*': result = wrap(static_cast<long long>(x) * y); return true;
    case '/': result = y != 0 ? wrap(static_cast<long long>(x) / y) : 0; return true;
    case 'm': result = y != 0 ? wrap(static_cast<long long>(x) % y) : 0; return true;
    case '&': result = x & y; return true;
    case '|': result = x | y; return true;
    case '^': result = x ^ y; return true;
    case '=': result = x == y; return true;
    case '<': result = x < y; return true;
    case '>': result = x > y; return true;
    case 'A': result = x && y; return true;
    case 'O': result = x || y; return true;
    default: return false;
    }
}

}  // namespace

std::optional<std::string> format_parameters(const char* cap, int a, int b)
{
    if (cap == nullptr || std::strstr(cap, "%p") == nullptr)
        return std::nullopt;
    std::array<int, 9> param{a, b};
    std::array<int, 26> variable{};  // %Pa .. %Pz, for this string only
    bool incremented = false;
    Stack stack;
    std::string out;
    const char* p = cap;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char op = *++p;
        if (op == '\0')
            return std::nullopt;
        ++p;
        int x = 0, y = 0;
        switch (op) {
        case '%': out += '%'; break;
        case 'i':
            // Once, however often the string asks.
            if (!incremented)
                ++param[0], ++param[1];
            incremented = true;
            break;
        case 'p':
            if (*p < '1' || *p > '9' || !stack.push(param[static_cast<std::size_t>(*p - '1')]))
                return std::nullopt;
            ++p;
            break;
        case '\'':
            if (p[0] == '\0' || p[1] != '\'' || !stack.push(static_cast<unsigned char>(p[0])))
                return std::nullopt;
            p += 2;
            break;
        case '{': {
            int n = 0;
            for (; *p >= '0' && *p <= '9'; ++p)
                n = n * 10 + (*p - '0');
            if (*p != '}' || !stack.push(n))
                return std::nullopt;
            ++p;
            break;
        }
        case 'P':
        case 'g': {
            if (*p < 'a' || *p > 'z')
                return std::nullopt;  // A..Z live on from one string to the next
            int& v = variable[static_cast<std::size_t>(*p - 'a')];
            ++p;
            if (op == 'P')
                v = stack.pop();
            else
                stack.push(v);
            break;
        }
        case 'c': {
            // A NUL would end the string: the library sends 0200 for it.
            const int c = stack.pop();
            out += c == 0 ? '\200' : static_cast<char>(c);
            break;
        }
        case '!': stack.push(!stack.pop()); break;
        case '~': stack.push(~stack.pop()); break;
        case '?':
        case ';': break;
        case 't':
            if (stack.pop() == 0)
                p = skip_branch(p, true);
            break;
        case 'e': p = skip_branch(p, false); break;
        default: {
            // A number, with an optional width and precision: %d, %3d, %02x, %.2o.
            const char* spec = p - 1;
            while ((*spec >= '0' && *spec <= '9') || *spec == '.')
                ++spec;
            if (*spec == 'd' || *spec == 'o' || *spec == 'x' || *spec == 'X') {
                const int n = stack.pop();
                if (spec == p - 1 && op == 'd') {
                    char digits[16];
                    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
                } else {
                    char format[24] = "%";
                    const std::size_t len = static_cast<std::size_t>(spec - (p - 1)) + 1;
                    if (len + 2 > sizeof format)
                        return std::nullopt;
                    std::memcpy(format + 1, p - 1, len);
                    char text[64];
                    const int made = std::snprintf(text, sizeof text, format, n);
                    if (made < 0 || static_cast<std::size_t>(made) >= sizeof text)
                        return std::nullopt;
                    out.append(text, static_cast<std::size_t>(made));
                }
                p = spec + 1;
                break;
            }
            y = stack.pop();
            x = stack.pop();
            int result = 0;
            if (!binary(op, x, y, result))
                return std::nullopt;
            stack.push(result);
            break;
        }
        }
    }
    // The library's result is a C string: it ends at a NUL (a %c of 256).
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string as_sent(const char* cap)
{
    std::string out;
    if (cap == nullptr || *cap == '\0')
        return out;
    sink = &out;
    tputs(cap, 1, to_sink);
    sink = nullptr;
    return out;
}

std::string as_sent_with(const char* cap, int a, int b)
{
    if (cap == nullptr)
        return {};
    std::optional<std::string> s = format_parameters(cap, a, b);
    if (!s)
        return as_sent(tiparm(cap, long{a}, long{b}, 0L, 0L, 0L, 0L, 0L, 0L, 0L));  // the library reads longs
    // tputs changes nothing but padding, which always starts with $<.
    return s->find("$<") == std::string::npos ? std::move(*s) : as_sent(s->c_str());
}

}  // namespace con
