// Hiding e-mail, IPv4 and IPv6 addresses in one line of log text; loopback, unspecified
// addresses and version numbers that look like dotted quads stay readable.
#pragma once

#include <string>
#include <string_view>

namespace mb {

std::string ScrubEmails(std::string_view line);
std::string ScrubIpAddresses(std::string_view line);
size_t Ipv4Size(std::string_view text);
bool IsIpv6(std::string_view text);

// Shared byte classes of the privacy filter: ASCII letters, digits, "_" and every byte >= 0x80.
bool IsWordByte(unsigned char c);
bool IsAsciiLetter(unsigned char c);

}  // namespace mb
