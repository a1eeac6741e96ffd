// The HTTPS back-end over libcurl (httpOpenSSL): one request per call, the company's key and
// certificate installed from memory into the TLS context (no key file is ever written), the tax
// authority's SOAP headers, the answer's body, raw headers and status.
//
// Invariants:
// - the server's certificate is always verified, chain and host name, against the system's
//   authorities plus the bundle named by KORVESSA_CA_BUNDLE (the ICP-Brasil chain in production,
//   the test authority in tests); nothing turns the checks off;
// - redirects (301, 302, 303, 307) are followed ten times at most, never from https to http; the
//   answer to an eleventh is returned as it came;
// - the time-out (TimeOut, milliseconds) bounds the connection and every silence of the exchange (a
//   request body that stops going out, the wait for the answer, a pause inside it), never the whole
//   transfer: a slow answer that keeps coming is read to its end;
// - Abortar may be called from another thread (also before the transfer starts) and only raises a
//   flag that the transfer reads; the program's close (EncerrarTransferencias) ends it the same way,
//   within a fraction of a second; handles are never closed under it;
// - a failure keeps our transport's code in InternalErrorCode (libcurl's code; 28 is a time-out,
//   42 an abort) and the status in HTTPResultCode; an HTTP status is never a failure here.
#pragma once

#include <atomic>
#include <string>

#include "fiscal/component/KrvDFeSSL.h"

namespace kv::fiscal {

class TDFeHttpCurl : public TDFeSSLHttpClass {
 public:
  explicit TDFeHttpCurl(TDFeSSL& ssl) : TDFeSSLHttpClass(ssl) {}
  std::string ClassName() const override { return "TDFeHttpCurl"; }

  void Execute() override;
  void Abortar() override { FAbortar.store(true); }
  std::string LastErrorDesc() override;

  // "Erro: <code> - <text>" of one of our transport's codes; empty for 0.
  static std::string GetErrorDesc(int codigo);
  // The transport code of a transfer stopped by its deadline.
  static constexpr int kCodigoTimeOut = 28;
  static constexpr int kCodigoAbortado = 42;

 private:
  std::atomic<bool> FAbortar{false};
  std::string FErroCurl;
};

}  // namespace kv::fiscal
