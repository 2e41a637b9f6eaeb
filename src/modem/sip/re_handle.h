#pragma once
// Owns one reference to a libre object: mem_deref'd when the holder goes or takes another.
// For libre's allocators, Out() hands over the holder's slot, emptied first.
// re_mem.h has no include guard: its one function used here is declared as it declares it.
extern "C" void* mem_deref(void* data);

namespace quennick {

template <typename T>
class ReHandle {
 public:
  ReHandle() = default;
  explicit ReHandle(T* object) : object_(object) {}
  ReHandle(const ReHandle&) = delete;
  ReHandle& operator=(const ReHandle&) = delete;
  ~ReHandle() { Reset(); }

  T* Get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // The slot for an allocator that writes the new object into it.
  T** Out() {
    Reset();
    return &object_;
  }
  void Reset(T* object = nullptr) {
    T* old = object_;
    object_ = object;
    if (old != nullptr) mem_deref(old);
  }
  // Gives up the reference without dropping it.
  T* Release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace quennick
