// Starting, connecting to, restarting and ending the office.
#include "presenter/impress/office_connection.h"

#include <com/sun/star/bridge/BridgeFactory.hpp>
#include <com/sun/star/bridge/XBridgeFactory2.hpp>
#include <com/sun/star/connection/Connector.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/document/XDocumentEventBroadcaster.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/theGlobalEventBroadcaster.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/random.h"

namespace temberlo::presenter::impress {
namespace {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Clock = std::chrono::steady_clock;

// %g drops trailing zeros: 60000 ms gives "60 s" and 2500 ms gives "2.5 s".
std::string Seconds(std::chrono::milliseconds bound) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(bound.count()) / 1000.0);
  return text;
}

// Builds 16 random bytes into 32 lowercase hex digits after the prefix, high nibble first;
// StartProcess takes a new name for each process it launches.
std::string RandomPipeName() {
  unsigned char bytes[16];
  platform::RandomBytes(bytes, sizeof bytes);
  std::string name = "temberlo-office-";
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char b : bytes) {
    name += kHex[b >> 4];
    name += kHex[b & 15];
  }
  return name;
}

}  // namespace

// The watchdog's action runs on its own thread and only calls process_.KillNow(). process_ is
// declared before watchdog_, so it exists for the watchdog thread's whole life.
OfficeConnection::OfficeConnection(ImpressOptions options)
    : options_(std::move(options)), watchdog_([this] { process_.KillNow(); }) {}

OfficeConnection::~OfficeConnection() { Quit(); }

std::string OfficeConnection::NotRunningText() const {
  // last_loss_ is set by Fail and Quit and cleared by a successful Connect.
  if (!last_loss_.empty()) return "LibreOffice Impress is not running: " + last_loss_;
  return "LibreOffice Impress is not running";
}

bool OfficeConnection::Lost() {
  // An unconnected office is not "lost", so Ensure just connects instead of restarting.
  if (!Connected()) return false;
  return bridge_watch_->Lost() || !process_.Running() || watchdog_.Expired().has_value();
}

void OfficeConnection::Fail(const std::string& what, const std::string& message, const std::string& type) {
  // The expiry is read before Restart, which clears it.
  const auto expired = watchdog_.Expired();
  // A document closed on the server also answers DisposedException; only the bridge's means the office.
  const bool bridge_gone =
      type == "com.sun.star.lang.DisposedException" && message.find("URP bridge") != std::string::npos;
  // Only these three cases restart the office; any other UNO failure is reported while the
  // connection is kept.
  if (expired || Lost() || bridge_gone) {
    std::string why;
    if (expired) {
      why = "did not answer within " + Seconds(expired->second) + " while " + expired->first;
    } else {
      // The process's own ending text is used only when it has ended and that text is non-empty.
      const bool ended = !process_.Running();
      why = "stopped while " + what + " (" +
            (ended && !process_.Ending().empty() ? "the office " + process_.Ending()
                                                 : "it was closed or it crashed") +
            ")";
    }
    // Restart disconnects, so later calls fail with NotRunningText carrying this reason until
    // Ensure connects again. For example, a 5000 ms call bound passing while "moving to the next
    // effect" raises "LibreOffice Impress did not answer within 5 s while moving to the next
    // effect; it was restarted".
    Restart();
    last_loss_ = "it " + why + "; start the presentation again";
    throw std::runtime_error("LibreOffice Impress " + why + "; it was restarted");
  }
  throw std::runtime_error("LibreOffice Impress failed while " + what + ": " + message);
}

void OfficeConnection::Ensure() {
  // A live connection is reused. A lost one is first killed and given a fresh process, then
  // connected.
  if (Connected() && !Lost()) return;
  if (Connected()) {
    // It went away between two operations.
    Restart();
  }
  Connect();
}

void OfficeConnection::StartProcess() {
  // The office is started on the display named by DISPLAY, so an empty or unset value is refused
  // before launching.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    throw std::runtime_error(
        "LibreOffice Impress needs the server's screen, but no display is set (DISPLAY is empty)");
  }
  if (!std::filesystem::exists(options_.program)) {
    throw std::runtime_error("LibreOffice Impress is not installed (" + options_.program.string() +
                             " is missing)");
  }
  // The pipe name is stored so Connect reaches this very process.
  pipe_name_ = RandomPipeName();
  process_.Start(OfficeLaunch{.program = options_.program,
                              .profile = options_.work_folder / "office-profile",
                              .log = options_.work_folder / "office.log",
                              .pipe_name = pipe_name_});
}

void OfficeConnection::Connect() {
  const Reference<css::uno::XComponentContext> local = LocalContext();
  if (!process_.Running()) StartProcess();
  // An expiry left over from an earlier call is cleared, so the checks below only see a timeout of
  // this start. The whole connect, bridge setup included, runs under start_bound.
  watchdog_.Clear();
  BoundedCall armed(watchdog_, options_.start_bound, "starting");
  // The loop also keeps its own deadline, so it stops even if the watchdog has not yet fired.
  const auto deadline = Clock::now() + options_.start_bound;
  try {
    const Reference<css::connection::XConnector> connector = css::connection::Connector::create(local);
    Reference<css::connection::XConnection> connection;
    // The process may be launched at most twice per Connect: the first launch plus one retry.
    int starts = 1;
    while (!connection.is()) {
      if (watchdog_.Expired() || Clock::now() >= deadline) {
        process_.Kill();
        throw std::runtime_error(
            "LibreOffice Impress could not start: it did not accept a connection within " +
            Seconds(options_.start_bound));
      }
      if (!process_.Running() && starts < 2) {
        // Once more: an X server that has just lost its last client refuses connections for a moment.
        ++starts;
        StartProcess();
        continue;
      }
      // A second death is reported with the office's ending and the tail of its log.
      if (!process_.Running()) {
        const std::string log = process_.LogTail();
        throw std::runtime_error("LibreOffice Impress could not start: the office " + process_.Ending() +
                                 (log.empty() ? "" : " (" + log + ")"));
      }
      // NoConnectException means the office is not listening on the pipe yet. It is retried every
      // 100 ms until the deadline.
      try {
        connection = connector->connect(ToUno("pipe,name=" + pipe_name_));
      } catch (const css::connection::NoConnectException&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    const Reference<css::bridge::XBridgeFactory2> bridges = css::bridge::BridgeFactory::create(local);
    bridge_ = bridges->createBridge("", "urp", connection, nullptr);
    // BridgeWatch is registered on the bridge so its disposal marks the office as lost.
    bridge_watch_ = new BridgeWatch();
    Reference<css::lang::XComponent>(bridge_, UNO_QUERY_THROW)
        ->addEventListener(Reference<css::lang::XEventListener>(bridge_watch_.get()));
    remote_.set(bridge_->getInstance("StarOffice.ComponentContext"), UNO_QUERY_THROW);
    const Reference<css::frame::XDesktop2> desktop = css::frame::Desktop::create(remote_);
    handler_ = new AbortingInteractionHandler();
    document_events_ = new DocumentEventCounter();
    Reference<css::document::XDocumentEventBroadcaster> broadcaster(
        css::frame::theGlobalEventBroadcaster::get(remote_), UNO_QUERY_THROW);
    broadcaster->addDocumentEventListener(
        Reference<css::document::XDocumentEventListener>(document_events_.get()));
    // desktop_ is assigned last because Connected() tests it; a failure at any earlier step leaves
    // the connection unconnected.
    desktop_ = desktop;
  } catch (const css::uno::Exception& error) {
    const std::string text = ExceptionText(error);
    process_.Kill();
    Disconnect();
    // A timeout is reported as such, rather than as the UNO error that the kill caused.
    if (const auto expired = watchdog_.Expired()) {
      throw std::runtime_error("LibreOffice Impress could not start: it did not answer within " +
                               Seconds(expired->second));
    }
    throw std::runtime_error("LibreOffice Impress could not start: " + text);
  } catch (...) {
    process_.Kill();
    Disconnect();
    throw;
  }
  // The epoch changes on connect as well as on disconnect, so objects made for any earlier office
  // see a different value.
  ++epoch_;
  last_loss_.clear();
}

void OfficeConnection::Disconnect() {
  // Only references are dropped: the bridge ends by itself when the office's end of the pipe closes.
  // Disposing it here could wait for calls that the dying office still makes to this thread.
  desktop_.clear();
  remote_.clear();
  bridge_.clear();
  bridge_watch_.clear();
  handler_.clear();
  document_events_.clear();
  // Bumped here too, so objects tied to the dropped office are told apart even before a new
  // connection is made.
  ++epoch_;
}

void OfficeConnection::Restart() {
  // The old process is killed first, so a hung office never lingers next to the new one.
  process_.Kill();
  Disconnect();
  watchdog_.Clear();
  try {
    // A start failure is swallowed so that Fail can still throw its own message.
    StartProcess();
  } catch (const std::exception&) {
    // The next Ensure tries again and reports why it cannot.
  }
}

void OfficeConnection::Quit() {
  bool asked = false;
  // Only a live connection is asked to terminate; any other case goes straight to signals.
  if (Connected() && !Lost()) {
    watchdog_.Clear();
    BoundedCall armed(watchdog_, options_.call_bound, "quitting");
    try {
      // The first terminate() ends a running show and answers false; the second ends the office.
      for (int attempt = 0; attempt < 2 && !asked; ++attempt) asked = desktop_->terminate();
    } catch (const css::uno::Exception&) {
      // The office may go away before it answers; the process is ended below in any case.
    }
  }
  // An office that was asked gets a moment to end by itself; one that was not (never connected, lost,
  // or refusing) is sent SIGTERM at once.
  process_.Stop(asked ? std::chrono::milliseconds(3000) : std::chrono::milliseconds(0),
                std::chrono::milliseconds(3000));
  Disconnect();
  // Clears an expiry caused by a hanging terminate(), so it does not leak into the next
  // connection.
  watchdog_.Clear();
  last_loss_ = "it was quit";
}

}  // namespace temberlo::presenter::impress
