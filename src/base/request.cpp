/*
 * Session values are a locked string map in which setting an empty value erases the key, so Get
 * returns an empty string both for absent keys and for cleared ones. RequestInfo finds fields and
 * headers by case-insensitive name, taking the first match, and cookies by exact name.
 */
#include "base/request.h"

#include "base/text.h"

namespace temberlo {

std::string Session::Get(std::string_view key) const {
  std::lock_guard guard(lock_);
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

void Session::Set(std::string_view key, std::string value) {
  std::lock_guard guard(lock_);
  // Erasing on empty keeps Empty() true once every value has been cleared.
  if (value.empty()) {
    auto it = values_.find(key);
    if (it != values_.end()) values_.erase(it);
  } else {
    values_.insert_or_assign(std::string(key), std::move(value));
  }
}

void Session::TakeOver(const Session& other) {
  if (&other == this) return;
  // The self check comes first, since locking the same mutex twice is undefined; scoped_lock takes
  // both mutexes without deadlock even when two sessions take over from each other at once.
  std::scoped_lock guard(lock_, other.lock_);
  values_ = other.values_;
  // Extensions are shared_ptrs, so both sessions then point at the same extension objects.
  extensions_ = other.extensions_;
}

bool Session::Empty() const {
  std::lock_guard guard(lock_);
  return values_.empty();
}

void Session::SetExtension(std::string_view name, std::shared_ptr<void> value) {
  std::lock_guard guard(lock_);
  extensions_.insert_or_assign(std::string(name), std::move(value));
}

namespace {

const std::pair<std::string, std::string>* FindIgnoreCase(
    const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name) {
  // Linear scan in which the earliest pair with a matching name wins.
  for (const auto& pair : pairs) {
    if (EqualsIgnoreCase(pair.first, name)) return &pair;
  }
  return nullptr;
}

}  // namespace

std::string RequestInfo::Field(std::string_view name) const {
  const auto* pair = FindIgnoreCase(fields, name);
  return pair ? pair->second : std::string();
}

std::string RequestInfo::Header(std::string_view name) const {
  const auto* pair = FindIgnoreCase(headers, name);
  return pair ? pair->second : std::string();
}

std::string RequestInfo::Cookie(std::string_view name) const {
  // Cookie names must match exactly, case included.
  for (const auto& pair : cookies) {
    if (pair.first == name) return pair.second;
  }
  return {};
}

// Tells a cookie that is present with an empty value apart from a missing one, which Cookie
// cannot.
bool RequestInfo::HasCookie(std::string_view name) const {
  for (const auto& pair : cookies) {
    if (pair.first == name) return true;
  }
  return false;
}

}  // namespace temberlo
