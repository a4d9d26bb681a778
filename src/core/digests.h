#pragma once
// Digests and request signatures of the online-service client.

#include <string>
#include <string_view>

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view text);

// The value of the "protected_api_signature" parameter of RunSignUp calls:
// key id, Unix time, eight random letters and the HMAC-SHA1 of the first three (each part
// followed by '.') as 40 lower-case hexadecimal digits. Key id "2" and the test key on the
// test site, else "3" and the production key (the issued keys are settings, see
// service_credentials.h). Empty, with a warning in the event log, when the key is not set.
std::string protectedApiSignature(bool testSite);
