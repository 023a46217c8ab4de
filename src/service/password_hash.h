// Stored passwords: a salted argon2id hash in its self-describing text form ("$argon2id$..."), or, in
// settings files of older installations, the password in clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace temberlo {

// The work a new hash costs. kInteractive is libsodium's recommendation for interactive logins (about
// 80 ms and 64 MiB here); kMinimal is the library's floor and exists only to keep tests fast.
enum class HashCost { kInteractive, kMinimal };
void SetHashCost(HashCost cost);

// A new hash of `password` with a fresh random salt. Throws std::runtime_error when the system cannot
// provide the memory.
std::string HashPassword(std::string_view password);

// True when `stored` is a hash rather than a clear password.
bool IsPasswordHash(std::string_view stored);

// True when `password` matches `stored`: hashed with the stored salt it gives the stored hash, or,
// for a clear stored password, the two are equal, letter case included.
bool PasswordMatches(std::string_view password, std::string_view stored);

// How many hashes PasswordMatches has computed in this process.
std::uint64_t PasswordHashChecks();

// A keyed digest of an account name and a password, so that a cache of checks holds no second copy
// of the password. The key is random per process.
using CredentialsDigest = std::array<unsigned char, 32>;
CredentialsDigest CredentialDigest(const std::string& name, const std::string& password);

// Random bytes from the system's secure generator.
void FillRandom(void* buffer, std::size_t size);

}  // namespace temberlo
