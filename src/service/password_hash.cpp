/*
 * Makes and checks password hashes with libsodium's text-form password hashing, and compares
 * stored clear passwords with sodium_memcmp. Hashing and verifying share a process-wide semaphore
 * that bounds how many run at once, and a counter records each hash a check computes. A keyed
 * digest of a name and password uses a random key created once per process.
 */
#include "service/password_hash.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace temberlo {

namespace {

constexpr std::string_view kHashMark = "$argon2";

// Read on each hash, so SetHashCost affects only hashes made after it.
std::atomic<HashCost> hash_cost{HashCost::kInteractive};
std::atomic<std::uint64_t> hash_checks{0};

// Each hash takes up to 64 MiB for its run: many logins at once must not add up to more memory than
// the machine has, so no more run at a time than there are processors to run them.
class HashSlot {
 public:
  HashSlot() { Slots().acquire(); }
  ~HashSlot() { Slots().release(); }
  HashSlot(const HashSlot&) = delete;
  HashSlot& operator=(const HashSlot&) = delete;

 private:
  static std::counting_semaphore<>& Slots() {
    // hardware_concurrency may report 0; at least two slots are always allowed.
    static std::counting_semaphore<> slots(std::max<std::ptrdiff_t>(2, std::thread::hardware_concurrency()));
    return slots;
  }
};

void EnsureSodium() {
  // A static initialised once; when initialisation fails, that result is kept and every later call
  // throws.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("The password library could not be initialised");
}

}  // namespace

void SetHashCost(HashCost cost) { hash_cost = cost; }

std::string HashPassword(std::string_view password) {
  EnsureSodium();
  const bool minimal = hash_cost == HashCost::kMinimal;
  const unsigned long long ops = minimal ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const std::size_t memory = minimal ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  char out[crypto_pwhash_STRBYTES];
  // Taken just before the hash and released when the function returns or throws.
  HashSlot slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, memory) != 0) {
    throw std::runtime_error("Unable to store the password: out of memory");
  }
  return std::string(out);
}

bool IsPasswordHash(std::string_view stored) { return stored.starts_with(kHashMark); }

bool PasswordMatches(std::string_view password, std::string_view stored) {
  EnsureSodium();
  if (IsPasswordHash(stored)) {
    ++hash_checks;
    const std::string hash(stored);  // the library wants it terminated
    HashSlot slot;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  }
  // Lengths are compared first, and sodium_memcmp compares equal-length passwords in time that
  // does not depend on where they differ; two empty strings match without a call.
  return password.size() == stored.size() &&
         (password.empty() || sodium_memcmp(password.data(), stored.data(), password.size()) == 0);
}

std::uint64_t PasswordHashChecks() { return hash_checks; }

CredentialsDigest CredentialDigest(const std::string& name, const std::string& password) {
  static_assert(std::tuple_size_v<CredentialsDigest> == crypto_generichash_BYTES);
  // Made on the first call, so digests from different processes never compare equal.
  static const auto key = [] {
    std::array<unsigned char, crypto_generichash_KEYBYTES> bytes{};
    FillRandom(bytes.data(), bytes.size());
    return bytes;
  }();
  crypto_generichash_state state;
  crypto_generichash_init(&state, key.data(), key.size(), crypto_generichash_BYTES);
  // The name's length is hashed first, in native byte order, so ("ab", "c") and ("a", "bc") give
  // different digests.
  const std::uint64_t name_size = name.size();
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&name_size), sizeof name_size);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(name.data()), name.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
  CredentialsDigest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

void FillRandom(void* buffer, std::size_t size) {
  EnsureSodium();
  randombytes_buf(buffer, size);
}

}  // namespace temberlo
