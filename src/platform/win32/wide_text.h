// Inside the Win32 platform layer: text is UTF-8 at the layer's interface and UTF-16 towards the
// system. Also the system's message for an error code.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace temberlo::platform::win32 {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// The system's text for a Win32 error or an HRESULT, without the trailing line break; empty when the
// system has none.
std::string SystemMessage(DWORD code);
// The system's text, or "error N" when it has none.
std::string ErrorText(DWORD code);

}  // namespace temberlo::platform::win32
