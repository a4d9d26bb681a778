#pragma once
// The one way to read a number out of a JSON value. jsoncpp's own as...() accessors throw
// when a value does not fit (1e19 or 18446744073709551615 read as a 64-bit integer, 3000000000
// read as an int), and a reply or a file may hold anything. This never throws: a value that is
// not a number, or does not fit the type asked for, is "not a number" (nullopt), and the
// caller treats it like any other unreadable member.
//
//   jsonNumber<long long>(v)   whole numbers (5, 5.0, 1e3) within the type's range
//   jsonNumber<int>(v) ...     likewise for every integer type
//   jsonNumber<double>(v)      any number

#include <json/json.h>

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

template <typename T>
std::optional<T> jsonNumber(const Json::Value& value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "a number type");
    const Json::ValueType type = value.type();
    if (type != Json::intValue && type != Json::uintValue && type != Json::realValue) return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(value.asDouble());
    } else {
        using Limits = std::numeric_limits<T>;
        if (type == Json::intValue) {
            const Json::Int64 n = value.asInt64();
            if constexpr (std::is_signed_v<T>) {
                if (n < static_cast<Json::Int64>(Limits::min()) || n > static_cast<Json::Int64>(Limits::max()))
                    return std::nullopt;
            } else {
                if (n < 0 || static_cast<Json::UInt64>(n) > static_cast<Json::UInt64>(Limits::max())) return std::nullopt;
            }
            return static_cast<T>(n);
        }
        if (type == Json::uintValue) {
            const Json::UInt64 n = value.asUInt64();
            if (n > static_cast<Json::UInt64>(Limits::max())) return std::nullopt;
            return static_cast<T>(n);
        }
        // A real counts when it is whole and inside [min, 2^digits), both exact in a double.
        const double d = value.asDouble();
        if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
        const double above = std::ldexp(1.0, Limits::digits);
        const double lowest = std::is_signed_v<T> ? -above : 0.0;
        if (d < lowest || d >= above) return std::nullopt;
        return static_cast<T>(d);
    }
}
