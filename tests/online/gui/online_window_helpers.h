#pragma once
// What the online window tests share: settings written and read by name, and the stand-in's
// answers given as a list.

#include "core/registry.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace qvtest {

inline void writeSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString(name, value));
    closeRegKey();
}

inline std::string readSetting(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

inline Json::Value answerList(std::initializer_list<Json::Value> list) {
    Json::Value out(Json::arrayValue);
    for (const Json::Value& a : list) out.append(a);
    return out;
}

}  // namespace qvtest
