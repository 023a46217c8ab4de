/*
 * Replaces a file's content so that readers see either the old bytes or the new ones. The content
 * is first written to a new sibling file with a random suffix and flushed to disk. That file is
 * then moved over the target in one rename. The sibling gets an owner-only access list when the
 * descriptor could be built, and it is deleted on any failure after it was created.
 */
#include "platform/atomic_file.h"

#include <windows.h>
// After windows.h, which defines the types it uses.
#include <sddl.h>

#include <cstdio>

#include "platform/random.h"
#include "platform/win32/wide_text.h"

namespace temberlo::platform {

namespace {

// Full access for the file's owner, the system and the administrators; nobody else, and nothing
// inherited from the folder.
constexpr wchar_t kOwnerOnly[] = L"D:P(A;;FA;;;OW)(A;;FA;;;SY)(A;;FA;;;BA)";

// Owns the descriptor built from kOwnerOnly and frees it with LocalFree. get() is null when the
// conversion failed, and the caller then creates the file with default security.
class SecurityDescriptor {
 public:
  SecurityDescriptor() {
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(kOwnerOnly, SDDL_REVISION_1, &descriptor_,
                                                           nullptr);
  }
  ~SecurityDescriptor() {
    if (descriptor_ != nullptr) ::LocalFree(descriptor_);
  }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

bool WriteAll(HANDLE file, std::string_view content) {
  while (!content.empty()) {
    // WriteFile takes a DWORD count, so pieces are capped at 1 GiB; each pass goes on from what
    // was actually written.
    const auto piece = static_cast<DWORD>(content.size() < (1u << 30) ? content.size() : (1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, content.data(), piece, &written, nullptr)) return false;
    content.remove_prefix(written);
  }
  return true;
}

std::wstring TemporaryName(const std::wstring& path) {
  unsigned char bytes[6];
  RandomBytes(bytes, sizeof bytes);
  wchar_t suffix[16];
  std::swprintf(suffix, 16, L".%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                bytes[5]);
  return path + suffix;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, std::string_view content) {
  const std::wstring target = win32::Widen(path);
  std::wstring temporary;
  try {
    // RandomBytes throws when the generator fails; that ends here as a false result, before any
    // file exists.
    temporary = TemporaryName(target);
  } catch (const std::exception&) {
    return false;
  }
  SecurityDescriptor descriptor;
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
  const HANDLE file =
      ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, descriptor.get() ? &attributes : nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // The flush comes before the rename, so the data is on disk before the target name points at it.
  bool ok = WriteAll(file, content) && ::FlushFileBuffers(file);
  ok = ::CloseHandle(file) && ok;
  if (ok) {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move itself has reached the disk.
    ok = ::MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
  }
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

}  // namespace temberlo::platform
