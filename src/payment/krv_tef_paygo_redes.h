// The card acquirer networks as the PayGo payment system names them, with each network's code for the
// fiscal receipt and its CNPJ. The table is compiled in; a file "RedesPayGo.txt" in the data folder,
// in the same "code|name|PayGo Web name|fiscal code|CNPJ" format, replaces it whole.
//
// Invariants:
// - Lookups load the table on first use; changing the file name unloads it.
// - A line with fewer than four fields or a non-numeric code is skipped; a missing fiscal code is 999.
// - The CNPJ stays exactly as written (punctuation and blanks included).
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace kv::payment {

struct TKrvTEFPayGoRede {
  int Codigo = 0;
  std::string NomeTrad, NomePGWeb;
  int CodSATCFe = 0;  // 999 when the table text gives none
  std::string CNPJ;
  // Empties the texts and zeroes the numbers.
  void Clear() { *this = TKrvTEFPayGoRede(); }
};

class TKrvTEFPayGoTabelaRedes {
 public:
  // Empty file name: the data folder's "RedesPayGo.txt"; empty resource name: "RedesPayGo", the
  // compiled-in table.
  explicit TKrvTEFPayGoTabelaRedes(std::string fileName = {}, std::string resourceName = {});

  const std::string& FileName() const { return fileName_; }
  // Raises "Arquivo: %s não encontrado" for a non-empty name of a missing file.
  void SetFileName(const std::string& v);
  // The compiled-in table read when the file is missing.
  const std::string& ResourceName() const { return resourceName_; }
  // Empties the list and reads the file, or else the compiled-in table; raises
  // "Recurso não encontrado: %s" when the resource name names no compiled-in table.
  void Load();
  // Parses the table text (resource or file) into the list.
  void Parse(const std::string& texto);
  const TKrvTEFPayGoRede* FindPGWeb(const std::string& nome);
  const TKrvTEFPayGoRede* Find(int codigo);
  const std::vector<TKrvTEFPayGoRede>& Redes() const { return redes_; }
  // Appends a network at the end of the list.
  void Add(const TKrvTEFPayGoRede& rede);
  TKrvTEFPayGoRede& operator[](size_t i) { return redes_.at(i); }
  const TKrvTEFPayGoRede& operator[](size_t i) const { return redes_.at(i); }
  size_t Count() const { return redes_.size(); }

 private:
  std::string fileName_;
  std::string resourceName_;
  std::vector<TKrvTEFPayGoRede> redes_;
  bool carregada_ = false;
  std::mutex mutex_;
};

// The process-wide table.
TKrvTEFPayGoTabelaRedes& TabelaRedesPayGo();
// The compiled-in table text.
const char* TextoRedesPayGo();
// The compiled-in table of that name ("RedesPayGo"); null for any other name.
const char* RecursoRedesPayGo(const std::string& nome);

}  // namespace kv::payment
