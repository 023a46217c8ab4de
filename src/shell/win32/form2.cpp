/*
 * Builds the station's window with the Win32 API: a fixed-size, centred frame with "Hide" and
 * "Exit" buttons, a read-only address list, a label, and an icon in the notification area. The
 * constructor creates the window with the default procedure. It then stores the form in the
 * window's user data and swaps in WindowProcedure, which hands each message to Handle. Handle runs
 * the form's handlers through Guarded, so an exception ends in an error box. The first activation
 * posts a message that puts the window away and fills the list; closing only hides it, "Exit"
 * calls end_loop, and a left click on the tray icon brings the window back.
 */
#include "shell/win32/form2.h"

#include <shellapi.h>

#include <cwchar>
#include <stdexcept>

#include "shell/address_lines.h"

namespace temberlo {

namespace {

constexpr wchar_t kWindowClass[] = L"TForm2";
constexpr wchar_t kApplicationTitle[] = L"Brevold Temberlo";
// The shell sends this message to the window with the tray icon's mouse events in the low word of
// lParam.
constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kActivatedMessage = WM_APP + 3;
constexpr UINT kTrayId = 1;
constexpr int kButton2Id = IDOK;  // Enter presses "Hide", the default button
constexpr int kButton1Id = 101;
// The client area; the constructor grows it by the caption and borders to get the window's outer
// size.
constexpr int kClientWidth = 266;
constexpr int kClientHeight = 118;

// The first call only measures the UTF-16 length and the second fills the buffer; a failed
// conversion (size 0) gives an empty string.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// The same two passes as Widen, in the other direction, to UTF-8.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                          nullptr, nullptr);
  }
  return narrow;
}

HWND Control(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int left, int top, int width,
             int height, int id, HFONT font) {
  // A child window carries its control id in the menu parameter, which is how WM_COMMAND tells the
  // buttons apart.
  HWND control = ::CreateWindowExW(0, kind, text, WS_CHILD | WS_VISIBLE | style, left, top, width, height,
                                   parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

constexpr wchar_t kLabelText[] = L"You may access server by this urls";

// The label is as wide as its text (165 pixels in Tahoma), also where another font stands in.
int LabelWidth(HWND window, HFONT font) {
  HDC dc = ::GetDC(window);
  HGDIOBJ previous = ::SelectObject(dc, font);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, kLabelText, static_cast<int>(std::wcslen(kLabelText)), &extent);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  // At least 165, so a narrower substitute font never shrinks the label below the layout's width.
  return extent.cx > 165 ? static_cast<int>(extent.cx) : 165;
}

void RegisterWindowClass(HICON icon, HICON small_icon) {
  // Registers once per process; a failed registration leaves the flag false, so the next form
  // tries again and CreateWindowExW fails if it fails again.
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = ::DefWindowProcW;  // replaced per window in TForm2's constructor
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.hIcon = icon;
  window_class.hIconSm = small_icon;
  window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  // The system-colour convention for class brushes: colour index plus one.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kWindowClass;
  registered = ::RegisterClassExW(&window_class) != 0;
}

}  // namespace

TForm2::TForm2(TForm2Setup setup) : setup_(std::move(setup)) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // The picture of the executable's icon resource (id 1), at the sizes the system asks for.
  icon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                          ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0));
  small_icon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0));
  // The icons are loaded first because the class carries them; only the first form's icons go into
  // the class.
  RegisterWindowClass(icon_, small_icon_);
  // A negative height asks for a character height of 11 pixels, not a cell height.
  font_ = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Tahoma");
  background_ = ::GetSysColorBrush(COLOR_BTNFACE);

  // A fixed frame (no sizing border) with the system menu and the minimise and maximise buttons,
  // placed at the centre of the work area.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  ::AdjustWindowRectEx(&frame, style, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  // The whole screen is used when the work-area query fails.
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  window_ = ::CreateWindowExW(
      WS_EX_APPWINDOW, kWindowClass, L"Temberlo", style, area.left + (area.right - area.left - width) / 2,
      area.top + (area.bottom - area.top - height) / 2, width, height, nullptr, nullptr, instance, nullptr);
  if (window_ == nullptr) throw std::runtime_error("The window cannot be created");
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProcedure));

  // In tab order: "Hide", "Exit", the address list.
  Button2_ =
      Control(window_, L"BUTTON", L"Hide", WS_TABSTOP | BS_DEFPUSHBUTTON, 24, 86, 75, 25, kButton2Id, font_);
  Button1_ =
      Control(window_, L"BUTTON", L"Exit", WS_TABSTOP | BS_PUSHBUTTON, 170, 86, 75, 25, kButton1Id, font_);
  Memo1_ = Control(window_, L"EDIT", L"", WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_CENTER, 8, 30, 250, 43,
                   0, font_);
  Label1_ = Control(window_, L"STATIC", kLabelText, SS_LEFTNOWORDWRAP, 8, 8, LabelWidth(window_, font_), 13,
                    0, font_);

  // Zero when registration fails; Handle checks for that so that WM_NULL, which is also 0, does
  // not re-add the icon.
  taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");
  AddTrayIcon();
}

TForm2::~TForm2() {
  // Deletes the icon even when adding it failed. The user data is cleared before DestroyWindow, so
  // messages sent while the window is destroyed go to DefWindowProcW and not to a form being torn
  // down.
  NOTIFYICONDATAW tray{};
  tray.cbSize = sizeof tray;
  tray.hWnd = window_;
  tray.uID = kTrayId;
  ::Shell_NotifyIconW(NIM_DELETE, &tray);
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
  if (font_ != nullptr) ::DeleteObject(font_);
  if (icon_ != nullptr) ::DestroyIcon(icon_);
  if (small_icon_ != nullptr) ::DestroyIcon(small_icon_);
}

void TForm2::AddTrayIcon() {
  NOTIFYICONDATAW tray{};
  tray.cbSize = sizeof tray;
  tray.hWnd = window_;
  tray.uID = kTrayId;
  tray.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  tray.uCallbackMessage = kTrayMessage;
  tray.hIcon = small_icon_;
  // The tooltip holds at most 127 characters.
  std::wcsncpy(tray.szTip, kApplicationTitle, 127);
  // PutAway reads this to choose between hiding and minimising.
  tray_shown_ = ::Shell_NotifyIconW(NIM_ADD, &tray) != FALSE;
}

void TForm2::Show() {
  ::ShowWindow(window_, SW_SHOWNORMAL);
  ::SetForegroundWindow(window_);
}

bool TForm2::Visible() const { return ::IsWindowVisible(window_) != FALSE; }

void TForm2::FormActivate() {
  // The window is put away before filling, so a resolver failure, which FillLinks throws, still
  // leaves it hidden.
  PutAway();
  FillLinks();
}

void TForm2::PutAway() {
  // Without the icon in the notification area (no shell running), a hidden window could not be
  // brought back: it goes to the taskbar instead.
  ::ShowWindow(window_, tray_shown_ ? SW_HIDE : SW_MINIMIZE);
}

void TForm2::FillLinks() {
  std::string error;
  const auto lines = temberlo::FillLinks(setup_.port, error, setup_.resolve);
  std::wstring text;
  for (const auto& line : lines) {
    // A multiline edit control breaks lines only at "\r\n".
    if (!text.empty()) text += L"\r\n";
    text += Widen(line);
  }
  ::SetWindowTextW(Memo1_, text.c_str());
  // The text is set before throwing, so the list shows what was returned even on failure.
  if (!error.empty()) throw std::runtime_error(error);
}

std::vector<std::string> TForm2::Links() const {
  const int length = ::GetWindowTextLengthW(Memo1_);
  // One extra character for the terminator that GetWindowTextW writes.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  ::GetWindowTextW(Memo1_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(length));
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits at each "\r\n": "a\r\nb" gives "a" and "b", a trailing "\r\n" adds no empty line, and
  // an empty control gives no lines.
  while (start < text.size()) {
    std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    lines.push_back(Narrow(text.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

void TForm2::FormClose() { PutAway(); }

void TForm2::Button1Click() { setup_.end_loop(); }

// Goes through WM_CLOSE, so "Hide" and the caption's close button take the same path.
void TForm2::Button2Click() { ::SendMessageW(window_, WM_CLOSE, 0, 0); }

void TForm2::TrayIcon1Click() {
  ::ShowWindow(window_, ::IsIconic(window_) ? SW_RESTORE : SW_SHOWNORMAL);
  ::SetForegroundWindow(window_);
}

void TForm2::ShowError(HWND owner, const std::string& message) {
  ::MessageBoxW(owner, Widen(message).c_str(), kApplicationTitle, MB_OK | MB_ICONERROR);
}

void TForm2::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    // Only std::exception is caught; the box is modal and owned by the window.
    ShowError(window_, failure.what());
  }
}

LRESULT CALLBACK TForm2::WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* form = reinterpret_cast<TForm2*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // No form is attached yet, or the destructor has detached it.
  if (form == nullptr) return ::DefWindowProcW(window, message, w, l);
  return form->Handle(message, w, l);
}

LRESULT TForm2::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_ACTIVATE:
      // Only the first activation counts: showing the window again from the tray activates it too. The
      // handler runs after the activation is complete.
      if (LOWORD(w) != WA_INACTIVE && !activated_) {
        activated_ = true;
        ::PostMessageW(window_, kActivatedMessage, 0, 0);
      }
      // Falls through to DefWindowProcW so the system still handles activation and focus.
      break;
    case kActivatedMessage:
      Guarded([this] { FormActivate(); });
      return 0;
    case kWakeMessage:
      // The setup may leave run_queued empty; the message is then ignored.
      if (setup_.run_queued) setup_.run_queued();
      return 0;
    case WM_COMMAND:
      if (LOWORD(w) == kButton2Id) Guarded([this] { Button2Click(); });
      if (LOWORD(w) == kButton1Id) Guarded([this] { Button1Click(); });
      return 0;
    case WM_CLOSE:
      Guarded([this] { FormClose(); });
      return 0;
    case kTrayMessage:
      // A left click (pressed and released on the icon); the right button does nothing.
      if (LOWORD(l) == WM_LBUTTONUP) Guarded([this] { TrayIcon1Click(); });
      return 0;
    // The read-only edit control asks for its colours with this message too, hence the check for
    // Memo1_.
    case WM_CTLCOLORSTATIC: {
      // The read-only address list: blue on the window's colour; the label: green.
      HDC dc = reinterpret_cast<HDC>(w);
      ::SetTextColor(dc, reinterpret_cast<HWND>(l) == Memo1_ ? RGB(0, 0, 255) : RGB(0, 128, 0));
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      // The brush paints the controls' backgrounds; it is a system brush and is never deleted.
      return reinterpret_cast<LRESULT>(background_);
    }
    default:
      if (message == taskbar_created_ && taskbar_created_ != 0) {
        AddTrayIcon();  // Explorer restarted: the icon must be added again.
        return 0;
      }
      break;
  }
  // Every message that is not answered above gets the default handling.
  return ::DefWindowProcW(window_, message, w, l);
}

}  // namespace temberlo
