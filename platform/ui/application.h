#pragma once
// The application object: brings GTK up, runs the main loop and reports the exceptions
// that leave event handlers.
#include <functional>
#include <memory>

namespace pictorra {

class TApplication {
 public:
  TApplication();
  ~TApplication();

  // Opens the display and installs the exception handler. Throws Exception without a display.
  void Initialize();
  bool Initialized() const { return initialized_; }
  // Runs the main loop until Terminate; returns at once when Terminate came first.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles every event that is waiting, then returns.
  void ProcessMessages();
  // Runs the main loop until the condition holds or the timeout (ms) passes; true when it held.
  bool ProcessMessagesUntil(const std::function<bool()>& done, int timeoutMs);

  // Call inside a catch block: message and back trace to stderr, then the error dialog.
  // OK, Escape and closing the dialog carry on; Cancel ends the program at once with exit
  // code 1.
  void HandleException();
  // The number of exceptions handled so far.
  int HandledExceptions() const { return handled_; }

 private:
  bool initialized_ = false, terminated_ = false;
  int handled_ = 0;
  struct Loop;
  std::unique_ptr<Loop> loop_;
};

extern TApplication Application;

// Runs a call the way a GTK signal would: an escaping exception goes to the handler.
void CallHandler(const std::function<void()>& call);

}  // namespace pictorra
