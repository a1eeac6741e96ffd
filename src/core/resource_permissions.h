// Platform permissions (camera, storage, ...) asked for by a few screens. This platform grants every
// permission without asking: PermissionGranted is always true and the requests do nothing (neither
// procedure is called).
#pragma once

#include <functional>
#include <string>

namespace kv::core {

class TPermissions {
 public:
  std::function<void()> ProcOk;
  std::function<void()> ProcRefused;

  bool PermissionGranted(const std::string& /*permissionStr*/) const { return true; }
  void RequestPermission(const std::string&, std::function<void()>, std::function<void()>, const std::string&) {}
  void ValidateAndRequestPermissions(const std::string&, std::function<void()>, std::function<void()>,
                                     const std::string&) {}
};

}  // namespace kv::core
