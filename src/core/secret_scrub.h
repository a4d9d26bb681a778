#pragma once
// Keeps secrets out of what the program writes for people: the trace (Debug.txt), the event
// log and the boxes and notices scrub every text they take. Whatever a peer echoes (a service
// that repeats its request in an error text), what stands for a secret there becomes "***":
// - the values remembered as secrets (the keys, tokens and passwords the program sent), as
//   they are, percent-encoded or JSON-escaped;
// - any value named like a secret ("tmp_secret=...", "\"token\" : \"...\"", "password: ..."),
//   and the credentials after "Bearer", "Token" or "Basic".

#include <string>
#include <string_view>
#include <vector>

// Remembered while the program runs (the latest few hundred); shorter than six characters, or
// of digits alone, it is not remembered (it would hide bibs, times and counts), but the names
// it goes under still hide it.
void rememberSecret(std::string_view secret);
// Remembers the values of a request's query, form or JSON body and headers that are named like
// a secret (the caller sends the request).
void rememberRequestSecrets(std::string_view url, std::string_view body, const std::vector<std::string>& headers);

// True for a name a secret goes under: one holding "key", "secret", "token", "passw", "pwd",
// "auth", "session", "signature", "credential" or "appid" (any case).
bool secretName(std::string_view name);

// The text with every secret in it as "***".
std::string scrubSecrets(std::string_view text);

// The text with the value as "***" wherever it stands as a value of its own (no letter or
// digit on either side), as it is, percent-encoded or JSON-escaped, whatever its length: a
// password a service echoes back in its answer to the sign-in that sent it.
std::string scrubValue(std::string_view text, std::string_view value);
