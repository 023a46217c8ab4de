// The station's window on Windows: a small fixed-size form that lists the server's addresses, and the
// notification-area icon that brings it back. It hides itself when first activated; "Exit" ends the
// main loop. Plain Win32; every operation runs on the main thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace temberlo {

struct TForm2Setup {
  std::uint16_t port = 8081;
  // The machine's IPv4 addresses; throws with the resolver's message when the lookup fails.
  std::function<std::vector<std::string>()> resolve;
  // What "Exit" does: asks the main loop to end.
  std::function<void()> end_loop;
  // Runs the work queued for the main thread (the loop is woken with kWakeMessage).
  std::function<void()> run_queued;
};

class TForm2 {
 public:
  // Posted to the window by other threads: queued work or a request to end is waiting.
  static constexpr UINT kWakeMessage = WM_APP + 2;

  explicit TForm2(TForm2Setup setup);
  ~TForm2();
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  HWND Handle() const { return window_; }
  // Shows the window as the loop does at start-up.
  void Show();
  bool Visible() const;

  void FormActivate();
  // Replaces the address list; when resolving fails, keeps the localhost line and throws the message.
  void FillLinks();
  void Button1Click();  // "Exit"
  void Button2Click();  // "Hide"
  void TrayIcon1Click();

  std::vector<std::string> Links() const;

  // Shows `message` in a modal message box captioned with the application title.
  static void ShowError(HWND owner, const std::string& message);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);
  // Runs a handler; an exception that escapes it is shown in a message box and goes no further.
  void Guarded(const std::function<void()>& handler);
  void FormClose();
  // Out of sight: into the notification area, or onto the taskbar where the icon could not be shown.
  void PutAway();
  void AddTrayIcon();

  TForm2Setup setup_;
  HWND window_ = nullptr;
  HWND Button2_ = nullptr;  // "Hide"
  HWND Button1_ = nullptr;  // "Exit"
  HWND Memo1_ = nullptr;
  HWND Label1_ = nullptr;
  HFONT font_ = nullptr;
  HBRUSH background_ = nullptr;
  HICON icon_ = nullptr;
  HICON small_icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool activated_ = false;
  bool tray_shown_ = false;
};

}  // namespace temberlo
