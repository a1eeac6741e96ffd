// File downloads into the data folder (certificates, pictures): the program's one download routine.
//
// Invariants:
// - Success means a completed request with a 2xx answer; only then does the file exist (it replaces
//   an older copy). A failed or partial download leaves no file behind and records nothing.
// - A failure is shown ("Erro ao baixar o arquivo: ...") and logged under "BaixarArquivo"; offline,
//   the internet test warns and nothing is requested.
#pragma once

#include <string>

namespace kv::core {

// Downloads `url` into `pasta`/`nomeArquivo`. `privado` creates the file with mode 0600.
bool BaixarArquivo(const std::string& url, const std::string& nomeArquivo, const std::string& pasta,
                   bool privado = false);
// The same without the internet test, toast and log: for workers that report on their own. Time-outs of
// 0 keep the HTTP client's (reaching the host; silence of the answer).
bool BaixarArquivoSilencioso(const std::string& url, const std::string& destino, std::string* erro = nullptr,
                             long conexaoTimeoutMs = 0, long respostaTimeoutMs = 0);

}  // namespace kv::core
