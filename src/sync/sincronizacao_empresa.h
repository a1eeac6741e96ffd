// The company synchroniser: the download of the open company's own row with its line of business and
// its slug settings, and the upload of what the device changes in it, the NFC-e security code (CSC)
// and the digital certificate, each marked in the company row while it waits to be sent.
//
// Invariants:
// - A waiting CSC or certificate is neither overwritten nor unmarked by a download; the other columns
//   of the row take the server's values.
// - A mark is cleared only when the server accepts that upload ("status" "sucesso").
// - Nothing is sent when the user's configuration permission is blocked.
#pragma once

#include "sync/sincronizacao_pai.h"

namespace kv::sync {

class TEmpresa : public TSincronizacaoPai {
 public:
  using TSincronizacaoPai::TSincronizacaoPai;
  std::string NomeUnidade() const override { return "sincronizacao.empresa"; }

  // True when the answer was asked and written.
  bool get();
  // True when every waiting upload was accepted (and when nothing waited).
  bool put();
};

}  // namespace kv::sync
