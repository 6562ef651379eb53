// Race-free access to the exported plain fields that several threads read and write (the
// monitor's switches): their types stay as exported, every access inside the library is atomic.
#pragma once

namespace Base::details {

template <class T>
T LoadShared(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
template <class T>
void StoreShared(T& field, T value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

}  // namespace Base::details
