#pragma once
// Ownership of one of libre's reference-counted objects: the holder lets go of it with mem_deref
// when it is reset, replaced or destroyed, on the thread that does so. Holders of objects that
// lean on each other (a helper on its socket) are declared so that the one that leans comes
// after: members are destroyed in the reverse order.
#include <utility>

// libre's re_mem.h has no include guard, so its one function used here is declared here alone.
extern "C" void* mem_deref(void* data);

namespace quennick {

template <typename T>
class ReHolder {
 public:
  ReHolder() = default;
  explicit ReHolder(T* object) : object_(object) {}
  ReHolder(const ReHolder&) = delete;
  ReHolder& operator=(const ReHolder&) = delete;
  ReHolder(ReHolder&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ReHolder& operator=(ReHolder&& other) noexcept {
    Reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  ~ReHolder() { Reset(); }

  T* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For libre's allocating calls (`rtp_listen(holder.Out(), ...)`): lets go of the object held,
  // then takes what the call writes.
  T** Out() {
    Reset();
    return &object_;
  }
  // Lets go of the object held and holds `object` (nothing by default).
  void Reset(T* object = nullptr) {
    T* old = std::exchange(object_, object);
    if (old != nullptr) mem_deref(old);
  }
  // Gives the object up without letting go of it.
  T* Release() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

}  // namespace quennick
