// The window loop on Windows: the Win32 message loop, which also runs the work other threads queue
// for the main thread (Synchronize) when woken by a posted message, also inside a message box's loop.
#include <windows.h>

#include <cstdio>

#include "platform/local_addresses.h"
#include "shell/address_lines.h"
#include "shell/main_loop.h"
#include "shell/win32/form2.h"

namespace temberlo {

namespace {

// Whether this process is alone on its console, which then was opened for it (started from the
// desktop rather than from a command prompt).
bool OwnsConsole() {
  DWORD processes[2];
  return ::GetConsoleWindow() != nullptr && ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

bool RunWindowLoop(MainThreadQueue& queue, std::uint16_t port) {
  std::string error;
  for (const auto& line : FillLinks(port, error, platform::HostIPv4Addresses))
    std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  // A tray program shows no console window of its own.
  if (OwnsConsole()) ::ShowWindow(::GetConsoleWindow(), SW_HIDE);

  bool pumping = false;
  TForm2Setup setup;
  setup.port = port;
  setup.resolve = platform::HostIPv4Addresses;
  setup.end_loop = [&queue] { queue.RequestQuit(); };
  setup.run_queued = [&queue, &pumping] {
    // Work that runs a message loop of its own must not start the next item inside it; the outer call
    // goes on with the queue when that work returns.
    if (!pumping) {
      pumping = true;
      queue.RunPending();
      pumping = false;
    }
    if (queue.QuitRequested()) ::PostQuitMessage(0);
  };
  TForm2 form(std::move(setup));
  const HWND window = form.Handle();
  queue.SetWakeup([window] { ::PostMessageW(window, TForm2::kWakeMessage, 0, 0); });
  // Work that arrived before the loop, and a quit asked for before it, are seen on its first turn.
  ::PostMessageW(window, TForm2::kWakeMessage, 0, 0);

  form.Show();
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (::IsDialogMessageW(window, &message)) continue;  // Tab, Enter and Esc in the form
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  queue.SetWakeup(nullptr);
  queue.RunPending();
  return true;
}

}  // namespace temberlo
