#pragma once
// The calling thread's membership of a single-threaded COM apartment, for the
// lifetime of this object. The Shell's objects are written for such
// apartments; a thread that already joined one (a nested use) simply joins
// again, which COM counts.
#include <objbase.h>

namespace velmaro {

class TComApartment {
 public:
  TComApartment() : joined_(Join()) {}
  ~TComApartment() {
    if (joined_) Leave();
  }
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;

  bool Joined() const { return joined_; }

  // True when the thread joined (S_OK, or S_FALSE when it already was in
  // this apartment) and must Leave once. RPC_E_CHANGED_MODE, a thread of the
  // multithreaded apartment, is not ours to leave.
  static bool Join() { return ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE) >= 0; }
  static void Leave() { ::CoUninitialize(); }

 private:
  bool joined_ = false;
};

}  // namespace velmaro
