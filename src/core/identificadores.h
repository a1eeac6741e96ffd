// New identifiers and the release of owned objects.
//
// Invariants:
// - GerarGuid gives 32 upper-case hexadecimal digits without braces or hyphens (empty only when no
//   GUID can be made); two calls never give the same text.
// - LiberarObjeto clears the reference before the object goes, and never lets a failure of the
//   release through.
#pragma once

#include <memory>
#include <string>

namespace kv::core {

std::string GerarGuid();

template <typename T>
void LiberarObjeto(std::unique_ptr<T>& ref) noexcept {
  T* obj = ref.release();
  if (!obj) return;
  try {
    delete obj;
  } catch (...) {
  }
}

template <typename T>
void LiberarObjeto(T*& ref) noexcept {
  T* obj = ref;
  if (!obj) return;
  ref = nullptr;
  try {
    delete obj;
  } catch (...) {
  }
}

}  // namespace kv::core
