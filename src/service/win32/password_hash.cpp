// The password hash on libgcrypt's argon2, for systems without libsodium (the Windows build). It
// writes and reads the same PHC text form as libsodium's crypto_pwhash_str ("$argon2id$v=19$m=...,
// t=...,p=1$salt$hash", base64 without padding, a 16-byte salt and a 32-byte hash), with the same
// costs, so that settings files move between the systems.
#include "service/password_hash.h"

#include <gcrypt.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/random.h"

namespace temberlo {

namespace {

// IsPasswordHash takes any stored text with this prefix for a hash, so a text like "$argon2d$..."
// counts as a hash, fails ParseHash and never matches.
constexpr std::string_view kHashMark = "$argon2";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;

// libsodium's costs: interactive 2 passes over 64 MiB, minimal 1 pass over 8 KiB.
struct Cost {
  unsigned long passes;
  unsigned long kibibytes;
};
// 65536 KiB is 64 MiB. SetHashCost picks kMinimalCost; stored hashes keep the cost written in
// their own text.
constexpr Cost kInteractiveCost{2, 65536};
constexpr Cost kMinimalCost{1, 8};
// What a stored hash may ask for before it is refused rather than computed.
constexpr unsigned long kMaxPasses = 1u << 16;
// 2^21 KiB is 2 GiB; ParseHash refuses larger memory or more than 65536 passes before any
// computing starts.
constexpr unsigned long kMaxKibibytes = 1u << 21;

// Read on each HashPassword, so a SetHashCost call from any thread applies to the next new hash.
std::atomic<HashCost> hash_cost{HashCost::kInteractive};
// Raised before Argon2 runs, so it counts computations that later fail as well.
std::atomic<std::uint64_t> hash_checks{0};

// Each hash takes up to 64 MiB for its run: no more run at a time than there are processors.
class HashSlot {
 public:
  HashSlot() { Slots().acquire(); }
  ~HashSlot() { Slots().release(); }
  HashSlot(const HashSlot&) = delete;
  HashSlot& operator=(const HashSlot&) = delete;

 private:
  // A function-local static, made on first use. hardware_concurrency may report 0, so at least two
  // hashes may run at once.
  static std::counting_semaphore<>& Slots() {
    static std::counting_semaphore<> slots(std::max<std::ptrdiff_t>(2, std::thread::hardware_concurrency()));
    return slots;
  }
};

// The lambda runs once per process: a failed version check makes every later call throw again,
// without retrying. Secure memory is switched off before initialisation is marked finished.
void EnsureGcrypt() {
  static const bool ready = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  if (!ready) throw std::runtime_error("The password library could not be initialised");
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Takes bits six at a time and shifts a remainder left into one last character. For example, the
// byte 0xFF gives '/' (63) and then 'w' (the two low bits as 110000, 48), so "/w". Sixteen salt
// bytes give 22 characters, and 32 hash bytes give 43.
std::string Base64(const unsigned char* data, std::size_t size) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < size; ++i) {
    bits = (bits << 8) | data[i];
    count += 8;
    while (count >= 6) {
      count -= 6;
      out += kBase64[(bits >> count) & 63];
    }
  }
  if (count > 0) out += kBase64[(bits << (6 - count)) & 63];
  return out;
}

// Emits one byte per eight bits gathered. Any character outside the alphabet, '=' padding
// included, rejects the whole text.
std::optional<std::vector<unsigned char>> FromBase64(std::string_view text) {
  std::vector<unsigned char> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const char* found = std::find(kBase64, kBase64 + 64, c);
    if (found == kBase64 + 64) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(found - kBase64);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
    }
  }
  // Unpadded base64 never leaves 6 bits over, and the bits left over must be zero.
  if (count >= 6 || (bits & ((1u << count) - 1)) != 0) return std::nullopt;
  return out;
}

// ParseHash switches algorithm to argon2i only for a "$argon2i$" text.
struct HashText {
  int algorithm = GCRY_KDF_ARGON2ID;
  unsigned long passes = 0;
  unsigned long kibibytes = 0;
  unsigned long lanes = 0;
  std::vector<unsigned char> salt;
  std::vector<unsigned char> hash;
};

// Consumes the label and its digits from the front of the caller's view. Digits stop after ten,
// and a number with no digits or a leading zero, such as "m=065536", is refused.
std::optional<unsigned long> TakeNumber(std::string_view& text, std::string_view label) {
  if (!text.starts_with(label)) return std::nullopt;
  text.remove_prefix(label.size());
  unsigned long value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 10) {
    value = value * 10 + static_cast<unsigned long>(text[digits] - '0');
    ++digits;
  }
  if (digits == 0 || (digits > 1 && text[0] == '0')) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

// The fields must come exactly as HashPassword writes them: version 19, then m, t and p in that
// order, each ended by the right separator, and then salt '$' hash. Any deviation gives nullopt.
std::optional<HashText> ParseHash(std::string_view text) {
  HashText parsed;
  if (text.starts_with("$argon2id$")) {
    text.remove_prefix(10);
  } else if (text.starts_with("$argon2i$")) {
    parsed.algorithm = GCRY_KDF_ARGON2I;
    text.remove_prefix(9);
  } else {
    return std::nullopt;
  }
  const auto version = TakeNumber(text, "v=");
  if (!version || *version != 19 || !text.starts_with('$')) return std::nullopt;
  text.remove_prefix(1);
  const auto kibibytes = TakeNumber(text, "m=");
  if (!kibibytes || !text.starts_with(',')) return std::nullopt;
  text.remove_prefix(1);
  const auto passes = TakeNumber(text, "t=");
  if (!passes || !text.starts_with(',')) return std::nullopt;
  text.remove_prefix(1);
  const auto lanes = TakeNumber(text, "p=");
  if (!lanes || !text.starts_with('$')) return std::nullopt;
  text.remove_prefix(1);
  const auto dollar = text.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  auto salt = FromBase64(text.substr(0, dollar));
  auto hash = FromBase64(text.substr(dollar + 1));
  if (!salt || !hash) return std::nullopt;
  // A hash text must give 1 to kMaxPasses passes and 1 to 16 lanes. Memory must be at least 8 KiB
  // per lane (p=2 needs m>=16) and at most kMaxKibibytes. The salt needs at least 8 bytes and the
  // hash 16 to 64.
  if (*passes < 1 || *passes > kMaxPasses || *lanes < 1 || *lanes > 16 || *kibibytes < 8 * *lanes ||
      *kibibytes > kMaxKibibytes || salt->size() < 8 || hash->size() < 16 || hash->size() > 64) {
    return std::nullopt;
  }
  parsed.passes = *passes;
  parsed.kibibytes = *kibibytes;
  parsed.lanes = *lanes;
  parsed.salt = std::move(*salt);
  parsed.hash = std::move(*hash);
  return parsed;
}

// Runs argon2; false when the library refuses (no memory).
bool Argon2(int algorithm, std::string_view password, const HashText& cost,
            const std::vector<unsigned char>& salt, unsigned char* out, std::size_t out_size) {
  // libgcrypt receives these in the order output length, passes, memory in KiB, lanes.
  const unsigned long parameters[4] = {static_cast<unsigned long>(out_size), cost.passes, cost.kibibytes,
                                       cost.lanes};
  gcry_kdf_hd_t handle = nullptr;
  // The slot is taken before the handle opens and given back when the function returns, after
  // gcry_kdf_close, on the failure path too.
  HashSlot slot;
  if (gcry_kdf_open(&handle, GCRY_KDF_ARGON2, algorithm, parameters, 4, password.data(), password.size(),
                    salt.data(), salt.size(), nullptr, 0, nullptr, 0) != 0) {
    return false;
  }
  // gcry_kdf_final runs only when the computation succeeded; the handle is closed either way.
  const bool ok = gcry_kdf_compute(handle, nullptr) == 0 && gcry_kdf_final(handle, out_size, out) == 0;
  gcry_kdf_close(handle);
  return ok;
}

// Every byte is visited, with no early exit, so the time taken does not depend on where the first
// difference lies.
bool SameBytes(const unsigned char* a, const unsigned char* b, std::size_t size) {
  unsigned char difference = 0;
  for (std::size_t i = 0; i < size; ++i) difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  return difference == 0;
}

}  // namespace

void SetHashCost(HashCost cost) { hash_cost = cost; }

std::string HashPassword(std::string_view password) {
  EnsureGcrypt();
  // The cost is read once, so the computed hash and the written cost text agree even if
  // SetHashCost runs meanwhile.
  const Cost cost = hash_cost == HashCost::kMinimal ? kMinimalCost : kInteractiveCost;
  HashText text;
  text.passes = cost.passes;
  text.kibibytes = cost.kibibytes;
  text.lanes = 1;
  text.salt.resize(kSaltBytes);
  // A fresh salt per call means hashing one password twice gives two different texts, both of
  // which PasswordMatches accepts.
  platform::RandomBytes(text.salt.data(), text.salt.size());
  unsigned char hash[kHashBytes];
  if (!Argon2(GCRY_KDF_ARGON2ID, password, text, text.salt, hash, sizeof hash)) {
    throw std::runtime_error("Unable to store the password: out of memory");
  }
  char costs[64];
  // Only m and t vary, and p is always 1; PasswordMatches reads these back to recompute the hash.
  std::snprintf(costs, sizeof costs, "$argon2id$v=19$m=%lu,t=%lu,p=1$", text.kibibytes, text.passes);
  return costs + Base64(text.salt.data(), text.salt.size()) + "$" + Base64(hash, sizeof hash);
}

bool IsPasswordHash(std::string_view stored) { return stored.starts_with(kHashMark); }

// A hash is checked by recomputing argon2 with the stored algorithm, salt, costs and hash length.
// Any other stored text counts as a plain password: unequal lengths fail at once, and equal
// lengths are compared byte by byte.
bool PasswordMatches(std::string_view password, std::string_view stored) {
  EnsureGcrypt();
  if (IsPasswordHash(stored)) {
    const auto parsed = ParseHash(stored);
    if (!parsed) return false;
    ++hash_checks;
    std::vector<unsigned char> computed(parsed->hash.size());
    // A refused computation, such as one that runs out of memory, counts as a mismatch rather than
    // throwing.
    if (!Argon2(parsed->algorithm, password, *parsed, parsed->salt, computed.data(), computed.size()))
      return false;
    return SameBytes(computed.data(), parsed->hash.data(), computed.size());
  }
  return password.size() == stored.size() &&
         SameBytes(reinterpret_cast<const unsigned char*>(password.data()),
                   reinterpret_cast<const unsigned char*>(stored.data()), password.size());
}

std::uint64_t PasswordHashChecks() { return hash_checks; }

// This is HMAC-SHA256 under 32 random bytes drawn once per process, so digests compare equal only
// within one run. The name's length goes first as eight bytes, which keeps ("ab","c") apart from
// ("a","bc").
CredentialsDigest CredentialDigest(const std::string& name, const std::string& password) {
  EnsureGcrypt();
  static const auto key = [] {
    std::array<unsigned char, 32> bytes{};
    FillRandom(bytes.data(), bytes.size());
    return bytes;
  }();
  gcry_md_hd_t handle = nullptr;
  if (gcry_md_open(&handle, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC) != 0 ||
      gcry_md_setkey(handle, key.data(), key.size()) != 0) {
    if (handle != nullptr) gcry_md_close(handle);
    throw std::runtime_error("The password library could not be initialised");
  }
  const std::uint64_t name_size = name.size();
  gcry_md_write(handle, &name_size, sizeof name_size);
  gcry_md_write(handle, name.data(), name.size());
  gcry_md_write(handle, password.data(), password.size());
  CredentialsDigest digest{};
  // gcry_md_read returns the handle's own buffer, so the digest is copied out before gcry_md_close
  // frees it.
  const unsigned char* result = gcry_md_read(handle, GCRY_MD_SHA256);
  std::copy(result, result + digest.size(), digest.begin());
  gcry_md_close(handle);
  return digest;
}

void FillRandom(void* buffer, std::size_t size) { platform::RandomBytes(buffer, size); }

}  // namespace temberlo
