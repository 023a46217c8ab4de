// The station's window: a small fixed-size form that lists the server's addresses, and the tray icon that
// brings it back. It hides itself when first activated; "Exit" ends the main loop.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QSystemTrayIcon;
class QTextEdit;

namespace temberlo {

// The caption of the message boxes and the tooltip of the tray icon.
inline constexpr char kApplicationTitle[] = "Brevold Temberlo";

// Whether the desktop has a notification area to hold the tray icon. Without one, the window cannot
// disappear into the tray: hiding it minimises it to the taskbar instead, and a line in it says so.
enum class NotificationArea { kPresent, kMissing };

struct TForm2Setup {
  std::uint16_t port = 8081;
  // The machine's IPv4 addresses; throws with the resolver's message when the lookup fails.
  std::function<std::vector<std::string>()> resolve;
  // What "Exit" does: asks the main loop to end.
  std::function<void()> end_loop;
  NotificationArea notification_area = NotificationArea::kPresent;
};

class TForm2 : public QWidget {
 public:
  explicit TForm2(TForm2Setup setup);
  ~TForm2() override;

  // The controls, owned by the form.
  QPushButton* Button2;  // "Hide"
  QPushButton* Button1;  // "Exit"
  QTextEdit* Memo1;      // the address list
  QLabel* Label1;
  QSystemTrayIcon* TrayIcon1;
  QLabel* TrayNote = nullptr;  // only when there is no notification area

  // The first activation: hides the window, then fills the address list.
  void FormActivate();
  // Replaces the address list; when resolving fails, keeps the localhost line and throws the message.
  void FillLinks();
  // "Exit".
  void Button1Click();
  // "Hide": asks the window to close, which hides it.
  void Button2Click();
  // A left click on the tray icon: shows the window in its normal state and activates it.
  void TrayIcon1Click();

  // The lines of the address list.
  std::vector<std::string> Links() const;

  // Shows `message` in a modal message box captioned with the application title.
  static void ShowError(const std::string& message);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Runs a handler; an exception that escapes it is shown in a message box and goes no further.
  void Guarded(const std::function<void()>& handler);
  // Any request to close the window: hides it instead, so the program keeps running.
  void FormClose(QCloseEvent* event);
  // Out of sight: into the tray, or onto the taskbar where there is no tray.
  void PutAway();

  TForm2Setup setup_;
  bool activated_ = false;
};

}  // namespace temberlo
