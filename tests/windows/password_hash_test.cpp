// The Windows password hash reads hashes that libsodium wrote on Linux, and writes hashes in the same
// form, so that a settings file moves between the systems.
#include "service/password_hash.h"

#include <gtest/gtest.h>

#include <regex>

namespace temberlo {
namespace {

// Written by libsodium's crypto_pwhash_str for the password "pässword" (UTF-8), with the minimal and
// the interactive costs.
constexpr char kSodiumMinimal[] =
    "$argon2id$v=19$m=8,t=1,p=1$7Fhj80HoCzuq325qH+hPFQ$LcfbFtAAx0oc4UFa/gg4ShVMBCjq+ama5XUIXOtRj/w";
// The same password hashed at the higher cost, so verification must read the cost parameters from
// each stored string rather than assume one.
constexpr char kSodiumInteractive[] =
    "$argon2id$v=19$m=65536,t=2,p=1$mTv8mf2hHSJRNIVFqv92/g$a7L/9CUR8Xl7/oyC8PLk8b/Y3uIN0Z4reIHc1pZ3Scw";
constexpr char kPassword[] = "p\xC3\xA4ssword";

// Only the exact UTF-8 bytes match; the ASCII spelling and the empty password must both fail.
TEST(PasswordHashTest, HashesWrittenByLibsodiumMatchTheirPasswordOnly) {
  for (const char* stored : {kSodiumMinimal, kSodiumInteractive}) {
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_TRUE(PasswordMatches(kPassword, stored)) << stored;
    EXPECT_FALSE(PasswordMatches("password", stored)) << stored;
    EXPECT_FALSE(PasswordMatches("", stored)) << stored;
  }
}

TEST(PasswordHashTest, NewHashesHaveLibsodiumsFormAndCosts) {
  for (const auto& [cost, costs] :
       {std::pair{HashCost::kMinimal, "m=8,t=1,p=1"}, std::pair{HashCost::kInteractive, "m=65536,t=2,p=1"}}) {
    SetHashCost(cost);
    const std::string hash = HashPassword(kPassword);
    // A 16-byte salt and a 32-byte hash in unpadded base64 take 22 and 43 characters: 16 bytes are
    // 128 bits, and 128/6 rounds up to 22.
    const std::regex form(std::string(R"(\$argon2id\$v=19\$)") + costs +
                          R"(\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
    EXPECT_TRUE(std::regex_match(hash, form)) << hash;
    EXPECT_TRUE(PasswordMatches(kPassword, hash));
    EXPECT_FALSE(PasswordMatches("other", hash));
    EXPECT_NE(HashPassword(kPassword), hash);  // a fresh salt each time
  }
  // The cost is global, so it goes back to the minimal one that the other tests expect.
  SetHashCost(HashCost::kMinimal);
}

TEST(PasswordHashTest, DamagedHashesMatchNothingAndClearPasswordsCompareExactly) {
  const std::string good = kSodiumMinimal;
  // Each entry alters one part of the stored string: the version, the time cost, the memory cost,
  // the hash's last character, a missing or invalid field, the variant name, or the length.
  const std::string damaged[] = {
      "$argon2id$v=18$m=8,t=1,p=1$7Fhj80HoCzuq325qH+hPFQ$LcfbFtAAx0oc4UFa/gg4ShVMBCjq+ama5XUIXOtRj/w",
      "$argon2id$v=19$m=8,t=0,p=1$7Fhj80HoCzuq325qH+hPFQ$LcfbFtAAx0oc4UFa/gg4ShVMBCjq+ama5XUIXOtRj/w",
      "$argon2id$v=19$m=99999999,t=1,p=1$7Fhj80HoCzuq325qH+hPFQ$LcfbFtAAx0oc4UFa/gg4ShVMBCjq+ama5XUIXOtRj/w",
      "$argon2id$v=19$m=8,t=1,p=1$7Fhj80HoCzuq325qH+hPFQ$LcfbFtAAx0oc4UFa/gg4ShVMBCjq+ama5XUIXOtRj/x",
      "$argon2id$v=19$m=8,t=1,p=1$7Fhj80HoCzuq325qH+hPFQ",
      "$argon2id$v=19$m=8,t=1,p=1$!!!!$LcfbFtAAx0oc4UFa/gg4ShVMBCjq+ama5XUIXOtRj/w",
      "$argon2d$v=19$m=8,t=1,p=1$7Fhj80HoCzuq325qH+hPFQ$LcfbFtAAx0oc4UFa/gg4ShVMBCjq+ama5XUIXOtRj/w",
      good.substr(0, good.size() - 1),
  };
  for (const auto& stored : damaged) EXPECT_FALSE(PasswordMatches(kPassword, stored)) << stored;

  // A stored value that is not a hash is compared as clear text, byte for byte, with no case
  // folding or trimming.
  EXPECT_FALSE(IsPasswordHash("secret"));
  EXPECT_TRUE(PasswordMatches("secret", "secret"));
  EXPECT_FALSE(PasswordMatches("Secret", "secret"));
  EXPECT_FALSE(PasswordMatches("secret ", "secret"));
  // The digest must keep its two inputs apart, so splitting the same characters differently
  // between them gives a different digest.
  EXPECT_NE(CredentialDigest("a", "bc"), CredentialDigest("ab", "c"));
  EXPECT_EQ(CredentialDigest("a", "bc"), CredentialDigest("a", "bc"));
}

}  // namespace
}  // namespace temberlo
