// The check goes through PAM under the service name "temberlo" (/etc/pam.d/temberlo): authentication
// and account management, as a login would do them, without opening a session.
#include "platform/logon.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace temberlo::platform {

namespace {

constexpr char kServiceName[] = "temberlo";

struct Credentials {
  const std::string* user;
  const std::string* password;
};

char* CopyOf(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Answers a hidden prompt with the password and a visible one with the account name; messages get
// an empty answer. PAM takes over the answers and frees them.
int Converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  const auto* credentials = static_cast<const Credentials*>(data);
  auto* answers =
      static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
  if (answers == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const std::string* text = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF:
        text = credentials->password;
        break;
      case PAM_PROMPT_ECHO_ON:
        text = credentials->user;
        break;
      default:
        continue;
    }
    answers[i].resp = CopyOf(*text);
    if (answers[i].resp == nullptr) {
      for (int k = 0; k < i; ++k) {
        if (answers[k].resp != nullptr) {
          explicit_bzero(answers[k].resp, std::strlen(answers[k].resp));
          std::free(answers[k].resp);
        }
      }
      std::free(answers);
      return PAM_BUF_ERR;
    }
  }
  *responses = answers;
  return PAM_SUCCESS;
}

}  // namespace

bool OsLogon(const std::string& user, const std::string& password) {
  // PAM stops at a NUL, which would make a different name or password than the one given.
  if (user.empty() || password.empty() || user.find('\0') != std::string::npos ||
      password.find('\0') != std::string::npos) {
    return false;
  }
  // Not every PAM module may be entered from several threads at once.
  static std::mutex pam_mutex;
  std::lock_guard guard(pam_mutex);

  Credentials credentials{&user, &password};
  const pam_conv conversation{&Converse, &credentials};
  pam_handle_t* handle = nullptr;
  int status = pam_start(kServiceName, user.c_str(), &conversation, &handle);
  if (status != PAM_SUCCESS) {
    if (handle != nullptr) pam_end(handle, status);
    return false;
  }
  status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  if (status == PAM_SUCCESS) status = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  pam_end(handle, status);
  return status == PAM_SUCCESS;
}

}  // namespace temberlo::platform
