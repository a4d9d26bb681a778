#pragma once
// The fingerprint by which a workstation knows its server: the SHA-256 digest of the server's
// certificate (DER bytes), as upper-case hexadecimal pairs joined by ':'.

#include <string>
#include <string_view>

namespace protocol {

std::string certificateFingerprint(std::string_view der);

}  // namespace protocol
