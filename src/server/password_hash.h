#pragma once
// Passwords of client logons as they are stored: a salted PBKDF2-HMAC-SHA256 digest,
// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>". Plain passwords met in an older
// logons file are recognised so that they can be rewritten hashed.

#include <string>
#include <string_view>

inline constexpr int kPasswordIterations = 100000;

// A new stored form of the password (a fresh salt each time). The iterations are kept in the
// stored form, so that a stronger count later still verifies older hashes.
std::string hashPassword(std::string_view password, int iterations = kPasswordIterations);
// True when the stored text is a hash of this form.
bool isPasswordHash(std::string_view stored);
// True when the given password matches the stored hash. An empty or malformed stored text
// matches nothing.
bool verifyPassword(std::string_view stored, std::string_view given);
