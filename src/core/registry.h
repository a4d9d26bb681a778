#pragma once
// The program's key of the settings store, reached the way the rest of the program expects:
// every caller brackets its reads or writes with openRegKey and closeRegKey.
// Value kinds: flags are 1-byte binary values, integers 32-bit, texts strings.

#include <cstdint>
#include <string>

namespace platform {
class SettingsStore;
}

// The key path of the program's values in the store.
inline constexpr const char* kProgramKey = "Software\\Calverd Software\\Quoravel";

// Opens (creates) the program's key; true on success. The store is written back at close.
bool openRegKey();
bool closeRegKey();

// True when the value exists and fits the read buffer (1 byte, 4 bytes, 256 bytes with the
// terminating NUL for texts, `size` for binary); the out field is untouched otherwise.
bool readRegByte(const char* name, unsigned char& out);
bool readRegDword(const char* name, int& out);
bool readRegDword(const char* name, uint32_t& out);
bool readRegString(const char* name, std::string& out);
// Reads exactly the stored bytes when they fit `size`; size is set to the stored length.
bool readRegBinary(const char* name, void* buffer, uint32_t& size);

bool writeRegByte(const char* name, unsigned char value);  // binary, 1 byte
bool writeRegChar(const char* name, char value);           // integer kind, 1 byte
bool writeRegDword(const char* name, uint32_t value);
bool writeRegString(const char* name, const std::string& value);
bool writeRegBinary(const char* name, const void* data, uint32_t size);
bool deleteRegValue(const char* name);

// The store behind the key (the user's store unless a test set another).
platform::SettingsStore& registryStore();
void setRegistryStoreForTesting(platform::SettingsStore* store);
