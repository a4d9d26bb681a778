// JSON text appended piece by piece is byte for byte what the program's JSON writer gives
// for the same values.

#include "core/compact_json.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

std::string written(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

TEST(CompactJson, TextsAndValuesAreWhatTheWriterGives) {
    // Every byte alone and inside a text.
    for (int c = 0; c < 256; ++c) {
        // The byte is added with a length of 1, so that NUL also becomes part of the text.
        const std::string text = "a" + std::string(1, static_cast<char>(c)) + "z";
        std::string out;
        appendJsonString(out, text);
        EXPECT_EQ(out, written(Json::Value(text))) << "byte " << c;
    }
    // The numbers reach the ends of their types: LLONG_MIN, and 4000000000, which fits only an
    // unsigned 32-bit integer. 1.0 / 3.0 has no exact decimal form, so its digits must match the
    // writer's.
    const Json::Value values[] = {Json::Value(),
                                  Json::Value(0),
                                  Json::Value(-17),
                                  Json::Value(INT_MAX),
                                  Json::Value(static_cast<Json::Int64>(LLONG_MIN)),
                                  Json::Value(4000000000u),
                                  Json::Value(2.5),
                                  Json::Value(1.0 / 3.0),
                                  Json::Value(true),
                                  Json::Value(std::string("with\0nul", 8)),
                                  Json::Value(Json::arrayValue),
                                  Json::Value(Json::objectValue)};
    for (const Json::Value& value : values) {
        std::string out;
        appendJsonValue(out, value);
        EXPECT_EQ(out, written(value)) << value.toStyledString();
    }
    Json::Value nested;
    nested["b"][0] = "x\"y";
    nested["a"] = Json::Value();
    // Brackets and comma are added by hand around the appended pieces. JsonCpp keeps object keys
    // sorted, so "a" comes out before "b" although it was set later: [-5,{"a":null,"b":["x\"y"]}].
    std::string out = "[";
    appendJsonNumber(out, -5);
    out += ',';
    appendJsonValue(out, nested);
    out += ']';
    Json::Value both(Json::arrayValue);
    both.append(-5);
    both.append(nested);
    EXPECT_EQ(out, written(both));
}

}  // namespace
