#pragma once
// What a thread must set up before it touches the desktop's device layer.
// On Windows the Shell items behind a phone are COM objects: every thread that
// uses them joins a single-threaded apartment first and leaves it when done,
// and an item crosses to another thread only through MarshalShellItem. Other
// systems need nothing here.
//
// Make one at the top of a thread's body (and of the main thread's work), so
// that everything the thread made is released before the apartment closes.
namespace velmaro {

class TThreadComInit {
 public:
  TThreadComInit();
  ~TThreadComInit();
  TThreadComInit(const TThreadComInit&) = delete;
  TThreadComInit& operator=(const TThreadComInit&) = delete;

  // The thread may use the device layer (always true where no set-up is
  // needed). False when the thread already belongs to an apartment of another
  // kind; device items then fail as if nothing answered.
  bool Ready() const { return ready_; }

 private:
  bool ready_ = true;
  [[maybe_unused]] bool joined_ = false;  // used by the Windows apartment only
};

}  // namespace velmaro
