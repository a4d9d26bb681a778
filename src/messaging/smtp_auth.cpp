/*
 * Computes the client's answers to the two MD5-based SMTP challenges as plain text, leaving Base64
 * to the caller. Both functions keep no state and work only from their arguments; the DIGEST-MD5
 * one first picks the nonce and realm out of the challenge and reports a malformed one by
 * throwing.
 */
#include "messaging/smtp_auth.h"

#include "core/digests.h"
#include "messaging/smtp_error.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// The quoted value that starts seven characters after `word` ("word=\""); empty with
// found = false when the word is absent. A value without closing quote throws 207.
std::string quotedValue(std::string_view challenge, std::string_view word, bool& found) {
    size_t at = challenge.find(word);
    found = at != std::string_view::npos;
    if (!found) return {};
    // The 2 skips the equals sign and the opening quote: with "nonce" at position 0 the value
    // starts at 7.
    size_t start = at + word.size() + 2;
    if (start > challenge.size()) throw ECSmtp(SMTP_BAD_DIGEST_CHALLENGE);
    size_t end = challenge.find('"', start);
    if (end == std::string_view::npos) throw ECSmtp(SMTP_BAD_DIGEST_CHALLENGE);
    return std::string(challenge.substr(start, end - start));
}

}  // namespace

std::string cramMd5Answer(std::string_view login, std::string_view password, std::string_view challenge) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), mac, &macLength);
    std::string answer(login);
    answer += ' ';
    answer += toHexLower(std::string_view(reinterpret_cast<const char*>(mac), macLength));
    return answer;
}

std::string digestMd5Answer(std::string_view login, std::string_view password, std::string_view challenge,
                            std::string_view digestUri, std::string_view cnonce) {
    bool hasNonce = false, hasRealm = false;
    std::string nonce = quotedValue(challenge, "nonce", hasNonce);
    if (!hasNonce) throw ECSmtp(SMTP_BAD_DIGEST_CHALLENGE);
    // A missing realm is not an error: it is hashed as an empty string and left out of the answer,
    // so both sides compute with the same value.
    std::string realm = quotedValue(challenge, "realm", hasRealm);
    // The count of uses of this nonce, always the first. It is part of the hash, so the text sent
    // must match it digit for digit.
    const std::string nc = "00000001";
    const std::string qop = "auth";

    MD5 secret;
    secret.update(login);
    secret.update(":");
    secret.update(realm);
    secret.update(":");
    secret.update(password);
    secret.finalize();
    // The raw 16 bytes go in here, not their hexadecimal form; only the outer hashes are written
    // as hex. With hex at this point the server would compute another response.
    std::string a1 = secret.raw_digest();
    a1 += ':';
    a1 += nonce;
    a1 += ':';
    a1 += cnonce;
    std::string ha1 = md5Hex(a1);
    std::string ha2 = md5Hex("AUTHENTICATE:" + std::string(digestUri));
    // The order of the fields is fixed by the mechanism, and nc, cnonce and qop must equal the
    // values sent below, because the server repeats this calculation from them.
    std::string response = md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + std::string(cnonce) + ":" + qop + ":" + ha2);

    std::string answer = "charset=utf-8,username=\"" + std::string(login) + "\"";
    if (!realm.empty()) answer += ",realm=\"" + realm + "\"";
    answer += ",nonce=\"" + nonce + "\"";
    answer += ",nc=" + nc;
    answer += ",cnonce=\"" + std::string(cnonce) + "\"";
    answer += ",digest-uri=\"" + std::string(digestUri) + "\"";
    answer += ",response=" + response;
    answer += ",qop=" + qop;
    return answer;
}
