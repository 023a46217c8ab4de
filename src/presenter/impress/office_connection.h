// The running office and our bridge to it: starts `soffice`, connects over its private pipe, notices
// when it dies, bounds every call in time, and ends it. All members run on one thread (the thread that
// drives the office); only the watchdog has a thread of its own, and it only kills the office.
#pragma once

#include <chrono>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "presenter/impress/call_watchdog.h"
#include "presenter/impress/impress_options.h"
#include "presenter/impress/office_listeners.h"
#include "presenter/impress/office_process.h"
#include "presenter/impress/uno_runtime.h"

namespace temberlo::presenter::impress {

class OfficeConnection {
 public:
  explicit OfficeConnection(ImpressOptions options);
  ~OfficeConnection();  // ends the office
  OfficeConnection(const OfficeConnection&) = delete;
  OfficeConnection& operator=(const OfficeConnection&) = delete;

  const ImpressOptions& Options() const { return options_; }

  // Starts the office when none runs (or it died) and connects to it. Throws std::runtime_error when it
  // cannot within the start bound.
  void Ensure();
  bool Connected() const { return desktop_.is(); }
  // Counts connections: it changes whenever the office is quit, lost or restarted, so that objects made
  // for an earlier office can tell.
  std::uint64_t Epoch() const { return epoch_; }

  const css::uno::Reference<css::uno::XComponentContext>& Remote() const { return remote_; }
  const css::uno::Reference<css::frame::XDesktop2>& Desktop() const { return desktop_; }
  AbortingInteractionHandler& Handler() const { return *handler_; }
  const DocumentEventCounter& DocumentEvents() const { return *document_events_; }

  // Runs `call`, which talks to the office, within `bound`. A UNO failure becomes std::runtime_error
  // with the office's message. When the office does not answer in time it is killed, and when it died
  // it is restarted (in both cases the caller gets the failure); our own std::runtime_errors pass.
  template <typename Call>
  auto Bounded(const std::string& what, std::chrono::milliseconds bound, Call&& call) -> decltype(call()) {
    if (!Connected()) throw std::runtime_error(NotRunningText());
    watchdog_.Clear();
    BoundedCall armed(watchdog_, bound, what);
    try {
      return call();
    } catch (const css::uno::Exception& error) {
      Fail(what, ExceptionText(error), CaughtTypeName());
    } catch (const std::exception& error) {
      if (Lost()) Fail(what, error.what(), "");
      throw;
    }
  }

  // Whether the office has gone (bridge disposed, process ended, or killed by the watchdog).
  bool Lost();
  // The failure text for calls made while no office is connected.
  std::string NotRunningText() const;

  // Ends the office: asks it to terminate, then escalates to signals. Never throws.
  void Quit();
  // The launcher's process id, 0 when none runs.
  int ProcessId() const { return process_.Pid(); }

 private:
  [[noreturn]] void Fail(const std::string& what, const std::string& message, const std::string& type);
  void Connect();
  void StartProcess();
  void Disconnect();  // drops the bridge and every reference, without talking to the office
  // Kills what is left of a lost office and starts a new process (connected later by Ensure).
  void Restart();

  ImpressOptions options_;
  OfficeProcess process_;
  CallWatchdog watchdog_;
  std::string pipe_name_;
  std::uint64_t epoch_ = 0;
  std::string last_loss_;  // why the last office went away, for NotRunningText

  css::uno::Reference<css::bridge::XBridge> bridge_;
  css::uno::Reference<css::uno::XComponentContext> remote_;
  css::uno::Reference<css::frame::XDesktop2> desktop_;
  rtl::Reference<BridgeWatch> bridge_watch_;
  rtl::Reference<AbortingInteractionHandler> handler_;
  rtl::Reference<DocumentEventCounter> document_events_;
};

}  // namespace temberlo::presenter::impress
