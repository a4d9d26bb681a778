#pragma once
// The challenge-response sign-in texts of SMTP AUTH: CRAM-MD5 (RFC 2195) and DIGEST-MD5
// with quality of protection "auth" (RFC 2831).

#include <string>
#include <string_view>

// The CRAM-MD5 answer before Base64: the login, a space and the lower-case hex HMAC-MD5 of
// the challenge under the password (a password longer than 64 bytes is first reduced to its
// MD5 digest, as HMAC does).
std::string cramMd5Answer(std::string_view login, std::string_view password, std::string_view challenge);

// The DIGEST-MD5 answer before Base64, from the decoded challenge. Throws ECSmtp 207 when
// the challenge has no nonce or a quoted value is not closed.
std::string digestMd5Answer(std::string_view login, std::string_view password, std::string_view challenge,
                            std::string_view digestUri, std::string_view cnonce);
