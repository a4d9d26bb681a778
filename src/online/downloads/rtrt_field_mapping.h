#pragma once
// The participant profile fields of a chosen RTRT event, each mapped once per race folder to
// a database field ("RTRT_fields_mapping.ini": RTRT field=database field, empty for a field
// ignored). Fields named like a database field map by name; the import's field chooser
// asks for the others (Ignore, Ignore all remaining fields, Cancel).

#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

struct FieldDef;

inline constexpr const char* kRtrtFieldMappingFile = "RTRT_fields_mapping.ini";

// The names of "info" / "fields" (a text, separated by commas); nullopt without "info".
std::optional<std::vector<std::string>> rtrtProfileFields(const Json::Value& reply);

enum class RtrtMapping { Saved, Cancelled, Failed };
// Maps the fields into the mapping file at path (fields already there are kept as they are).
// Cancel saves nothing, so the next choice of the event asks again.
[[nodiscard]] RtrtMapping mapRtrtFields(const std::vector<std::string>& fields, FieldDef* form,
                                        const std::string& path);
