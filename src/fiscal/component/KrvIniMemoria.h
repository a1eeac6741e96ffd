// An INI document held in memory: the endpoint table's text. Sections open with "[name]", lines
// "key=value" belong to the current section, lines starting with ";" are comments, blank lines are
// ignored. Section and key names compare without regard to letter case; values are kept as written
// (surrounding blanks trimmed).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kv::fiscal {

class TIniMemoria {
 public:
  void SetText(const std::string& texto);
  void SetLines(const std::vector<std::string>& linhas);
  bool SectionExists(const std::string& secao) const;
  // The value of a key; `padrao` when the section or the key is missing.
  std::string ReadString(const std::string& secao, const std::string& chave, const std::string& padrao = "") const;
  // The keys of a section, in file order (empty when the section is missing).
  std::vector<std::string> ReadSection(const std::string& secao) const;
  std::vector<std::string> Sections() const;

 private:
  struct Secao {
    std::string nome;
    std::vector<std::pair<std::string, std::string>> chaves;
  };
  const Secao* Achar(const std::string& nome) const;
  std::vector<Secao> secoes_;
};

}  // namespace kv::fiscal
