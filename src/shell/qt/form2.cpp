/*
 * The station's small window lists the addresses browsers can use and offers "Hide" and "Exit"
 * buttons, plus a tray icon where the desktop has a notification area. Every Qt signal and event
 * it handles is routed through Guarded, so an exception becomes a message box instead of leaving
 * Qt's event code. On its first activation the window puts itself away and fills in the address
 * lines. From then on, closing or "Hide" only hides or minimises it. A tray click brings it back,
 * and "Exit" calls the setup's end_loop.
 */
#include "shell/qt/form2.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <exception>
#include <stdexcept>
#include <utility>

#include "shell/address_lines.h"
#include "shell/qt/station_icon.h"

namespace temberlo {

namespace {

// The client area without the tray note; the constructor adds kTrayNoteHeight below it when there
// is no tray.
constexpr int kClientWidth = 266;
constexpr int kClientHeight = 118;
// The extra line that says where the window went when there is no tray.
constexpr int kTrayNoteHeight = 18;
// The tray's tooltip holds at most this many characters.
constexpr int kTooltipLimit = 127;

QFont FormFont() {
  QFont font;
  font.setFamilies({"Tahoma", "Liberation Sans", "DejaVu Sans"});
  font.setPixelSize(11);
  return font;
}

void SetTextColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(role, colour);
  widget.setPalette(palette);
}

}  // namespace

// The order matters only for the tray: has_tray decides the window height, whether the tray icon
// is shown and whether TrayNote is made at all, so TrayNote stays null when a tray exists.
TForm2::TForm2(TForm2Setup setup) : QWidget(nullptr), setup_(std::move(setup)) {
  const bool has_tray = setup_.notification_area == NotificationArea::kPresent;
  setWindowTitle("Temberlo");
  setWindowIcon(StationIcon());
  setFont(FormFont());
  {
    // The background is the colour of a button's face.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);
  }
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  // For example, without a tray the window is 266 by 136 (118 plus 18), and TrayNote sits at y =
  // 118.
  setFixedSize(kClientWidth, kClientHeight + (has_tray ? 0 : kTrayNoteHeight));

  Label1 = new QLabel("You may access server by this urls", this);
  Label1->setGeometry(8, 8, 165, 13);
  SetTextColour(*Label1, QPalette::WindowText, QColor(0x00, 0x80, 0x00));
  // The label grows with its text, as the font here may be wider than the one it was measured in.
  if (Label1->sizeHint().width() > Label1->width()) Label1->resize(Label1->sizeHint().width(), 13);

  Memo1 = new QTextEdit(this);
  Memo1->setGeometry(8, 30, 250, 43);
  Memo1->setReadOnly(true);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  Memo1->setFocusPolicy(Qt::StrongFocus);
  Memo1->setTabChangesFocus(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->document()->setDocumentMargin(0);
  Memo1->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  {
    QPalette palette = Memo1->palette();
    // The memo's base takes the window colour, so the read-only text reads as part of the form, in
    // blue.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, QColor(0x00, 0x00, 0xFF));
    Memo1->setPalette(palette);
  }

  Button2 = new QPushButton("Hide", this);
  Button2->setGeometry(24, 86, 75, 25);
  // Hide is the default button and takes the first focus; the tab order runs Hide, Exit, then the
  // memo.
  Button2->setDefault(true);
  Button1 = new QPushButton("Exit", this);
  Button1->setGeometry(170, 86, 75, 25);
  // Enter presses the focused button; elsewhere in the window it presses "Hide" (keyPressEvent).
  Button1->setAutoDefault(true);
  setTabOrder(Button2, Button1);
  setTabOrder(Button1, Memo1);
  Button2->setFocus();
  connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
  connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });

  TrayIcon1 = new QSystemTrayIcon(StationIcon(), this);
  TrayIcon1->setToolTip(QString::fromUtf8(kApplicationTitle).left(kTooltipLimit));
  // TrayIcon1 is created even without a tray, but it is shown only when has_tray is set.
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A double click starts with a single one, which is the one that counts; the right button does nothing.
    if (reason == QSystemTrayIcon::Trigger) Guarded([this] { TrayIcon1Click(); });
  });
  if (has_tray) {
    TrayIcon1->show();
  } else {
    TrayNote = new QLabel("No tray here: Hide minimises to the taskbar", this);
    TrayNote->setGeometry(8, kClientHeight, 250, 13);
    TrayNote->setAlignment(Qt::AlignHCenter);
    SetTextColour(*TrayNote, QPalette::WindowText, QColor(0x60, 0x60, 0x60));
  }

  // Centres the window on the primary screen's free area; without a primary screen it stays where
  // Qt puts it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }
}

TForm2::~TForm2() = default;

// Runs once, from event(), on the first activation; the window goes away first, so a resolver
// error surfaces as a message box over a window that is already hidden.
void TForm2::FormActivate() {
  PutAway();
  FillLinks();
}

void TForm2::FillLinks() {
  std::string error;
  // The memo is filled before the error is thrown, so it still shows the localhost line; Guarded
  // then shows the message.
  const auto lines = temberlo::FillLinks(setup_.port, error, setup_.resolve);
  QStringList text;
  for (const auto& line : lines) text << QString::fromStdString(line);
  Memo1->setPlainText(text.join('\n'));
  if (!error.empty()) throw std::runtime_error(error);
}

void TForm2::FormClose(QCloseEvent* event) {
  // The close is refused, so the window is never destroyed here; Button2Click goes through close()
  // and ends up in the same place.
  event->ignore();
  PutAway();
}

void TForm2::Button1Click() {
  if (setup_.end_loop) setup_.end_loop();
}

void TForm2::Button2Click() { close(); }

void TForm2::TrayIcon1Click() {
  showNormal();
  raise();
  activateWindow();
}

// Reads the lines back from the memo; an empty memo gives no lines, not one empty line.
std::vector<std::string> TForm2::Links() const {
  std::vector<std::string> lines;
  const QString text = Memo1->toPlainText();
  if (text.isEmpty()) return lines;
  for (const auto& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

void TForm2::ShowError(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                  QString::fromStdString(message), QMessageBox::Ok);
  box.setWindowIcon(StationIcon());
  box.exec();
}

bool TForm2::event(QEvent* event) {
  // The base handler runs first, so Qt's own activation handling is done before FormActivate hides
  // the window.
  const bool handled = QWidget::event(event);
  // Only the first activation counts: showing the window again from the tray activates it too.
  if (event->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    Guarded([this] { FormActivate(); });
  }
  return handled;
}

void TForm2::closeEvent(QCloseEvent* event) {
  Guarded([this, event] { FormClose(event); });
}

void TForm2::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    Button2->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Exceptions other than std::exception become "Unknown error"; nothing escapes into Qt's event
// loop from a handler run through here.
void TForm2::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowError(failure.what());
  } catch (...) {
    ShowError("Unknown error");
  }
}

// Without a tray the icon is never shown, so a hidden window could not be brought back; it is
// minimised to the taskbar instead.
void TForm2::PutAway() {
  if (setup_.notification_area == NotificationArea::kPresent) {
    hide();
  } else {
    showMinimized();
  }
}

}  // namespace temberlo
