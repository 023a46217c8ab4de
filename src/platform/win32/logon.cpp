// The check is a network logon (LogonUserW with LOGON32_LOGON_NETWORK): the account must exist, the
// password must match and the account must be allowed to log on over the network. The token is closed
// at once; nothing else is done with it.
#include "platform/logon.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace temberlo::platform {

bool OsLogon(const std::string& user, const std::string& password) {
  // The system stops at a NUL, which would make a different name or password than the one given.
  if (user.empty() || password.empty() || user.find('\0') != std::string::npos ||
      password.find('\0') != std::string::npos) {
    return false;
  }
  const std::wstring wide_user = win32::Widen(user);
  std::wstring wide_password = win32::Widen(password);
  HANDLE token = nullptr;
  const BOOL accepted = ::LogonUserW(wide_user.c_str(), nullptr, wide_password.c_str(), LOGON32_LOGON_NETWORK,
                                     LOGON32_PROVIDER_DEFAULT, &token);
  ::SecureZeroMemory(wide_password.data(), wide_password.size() * sizeof(wchar_t));
  if (accepted && token != nullptr) ::CloseHandle(token);
  return accepted != FALSE;
}

}  // namespace temberlo::platform
