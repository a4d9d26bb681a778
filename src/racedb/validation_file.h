#pragma once
// The race's validation file <race>.val.xml: each named field's checks and text rules.
// RecordEngine::readValidation and RecordEngine::writeValidation (record_engine.h) read and write it for a
// database; this writes it from a form alone (screen designer, Field Properties).

#include <string>

struct FieldDef;

// Writes the validation file of the form; nothing when the file cannot be created.
void writeValidation(const FieldDef* form);
// The same to a given path.
void writeValidationFile(const std::string& path, const FieldDef* form);
// Applies the validation file at the path to the form's fields; false when it cannot be opened.
bool readValidationFile(const std::string& path, FieldDef* form);
