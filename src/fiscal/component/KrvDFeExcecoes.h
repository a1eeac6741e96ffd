// The exceptions of the fiscal component. Every error of the component is an EKrvDFeException (or a
// descendant) carrying only its Portuguese message, which callers show as it stands.
#pragma once

#include <string>

#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

// Raised by the NF-e component and its notes.
class EKrvNFeException : public EKrvDFeException {
 public:
  explicit EKrvNFeException(const std::string& msg) : EKrvDFeException(msg) {}
};

// The certificate's private key cannot be exported.
class EKrvDFeExceptionNoPrivateKey : public EKrvDFeException {
 public:
  explicit EKrvDFeExceptionNoPrivateKey(const std::string& msg) : EKrvDFeException(msg) {}
};

// A transmission ran out of time.
class EKrvDFeExceptionTimeOut : public EKrvDFeException {
 public:
  explicit EKrvDFeExceptionTimeOut(const std::string& msg) : EKrvDFeException(msg) {}
};

// A failure of the HTTPS transport (the request engine's own family).
class EKrvWinReqResp : public EKrvDFeException {
 public:
  explicit EKrvWinReqResp(const std::string& msg) : EKrvDFeException(msg) {}
};

}  // namespace kv::fiscal
