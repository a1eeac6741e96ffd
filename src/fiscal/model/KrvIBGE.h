// The municipality table: the IBGE municipalities (code, name, state) read from a cache file,
// "KrvIBGE.txt" in a chosen folder or the program's data folder, one municipality per line as
// "code;name;state code;state abbreviation" (UTF-8; blank lines and lines starting with # skipped).
// Invariants: each cache file is read at most once per process, under a lock; lookups after that
// are read-only and may run on any thread. A missing or unreadable file raises EKrvException.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

struct TKrvIBGECidade {
  int CodMunicipio = 0;
  std::string Municipio;
  int CodUF = 0;
  std::string UF;
};

class TKrvIBGE {
 public:
  // Cache file used by the next lookups (full path).
  void SetCacheArquivo(const std::string& caminho);
  std::string CacheArquivo() const;

  // Both lookups put the municipalities found into Cidades and return their number. Cidades is the
  // caller's list, not a member: the table is shared by the whole process and a member list would
  // be overwritten by a lookup on another thread while the first caller reads it.
  int BuscarPorCodigo(int codigo, std::vector<TKrvIBGECidade>& Cidades);
  // Municipalities of the state whose name matches: exactly (accents and case ignored) or, when
  // not exact, by containing the name.
  int BuscarPorNome(const std::string& nome, const std::string& uf, bool exata, std::vector<TKrvIBGECidade>& Cidades);

 private:
  const std::vector<TKrvIBGECidade>& Carregar();

  mutable std::mutex mtx_;
  std::string cacheArquivo_;
  std::map<std::string, std::shared_ptr<const std::vector<TKrvIBGECidade>>> carregadas_;
};

// The process-wide table with its cache file set to <folder>/KrvIBGE.txt (the program's data
// folder when the folder is empty; when that folder has no table, the one shipped with the program,
// resources/fiscal/KrvIBGE.txt).
TKrvIBGE& ObterTabelaIBGE(const std::string& pasta);
// The program's data folder: $KORVESSA_HOME, else ~/.local/share/korvessa-local.
std::string PastaDadosPrograma();

}  // namespace kv::fiscal
