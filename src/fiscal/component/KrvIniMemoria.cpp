/*
 * Holds the sections and keys of an INI text in memory, in the order in which they were first
 * seen. Loading replaces the whole content, and the readers then search it linearly, comparing
 * names with SameText.
 */
#include "fiscal/component/KrvIniMemoria.h"

#include "fiscal/model/KrvUtil.h"

namespace kv::fiscal {

void TIniMemoria::SetText(const std::string& texto) {
  std::vector<std::string> linhas;
  size_t p = 0;
  // A text that ends in a line break reaches p == size, where substr still gives a valid empty
  // line; SetLines skips it.
  while (p <= texto.size()) {
    const size_t f = texto.find('\n', p);
    linhas.push_back(texto.substr(p, f == std::string::npos ? std::string::npos : f - p));
    if (f == std::string::npos) break;
    p = f + 1;
  }
  SetLines(linhas);
}

void TIniMemoria::SetLines(const std::vector<std::string>& linhas) {
  secoes_.clear();
  // Points into secoes_, whose push_back may move the elements, so it is taken again after each
  // insertion. While it is null, lines before the first section are dropped.
  Secao* atual = nullptr;
  for (const auto& bruta : linhas) {
    const std::string l = Trim(bruta);
    if (l.empty() || l[0] == ';') continue;
    if (l.front() == '[' && l.back() == ']') {
      const std::string nome = Trim(l.substr(1, l.size() - 2));
      // A section named twice continues the first one.
      atual = nullptr;
      for (auto& s : secoes_)
        if (SameText(s.nome, nome)) atual = &s;
      if (!atual) {
        secoes_.push_back({nome, {}});
        atual = &secoes_.back();
      }
      continue;
    }
    // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
    const size_t eq = l.find('=');
    if (!atual || eq == std::string::npos) continue;
    const std::string chave = Trim(l.substr(0, eq));
    const std::string valor = Trim(l.substr(eq + 1));
    bool trocou = false;
    // A repeated key takes the last value but keeps its first position and spelling.
    for (auto& kv : atual->chaves) {
      if (SameText(kv.first, chave)) {
        kv.second = valor;
        trocou = true;
      }
    }
    if (!trocou) atual->chaves.emplace_back(chave, valor);
  }
}

const TIniMemoria::Secao* TIniMemoria::Achar(const std::string& nome) const {
  for (const auto& s : secoes_)
    if (SameText(s.nome, nome)) return &s;
  return nullptr;
}

bool TIniMemoria::SectionExists(const std::string& secao) const { return Achar(secao) != nullptr; }

// The default stands in for a missing section or key; a key present with an empty value returns
// that empty value.
std::string TIniMemoria::ReadString(const std::string& secao, const std::string& chave,
                                    const std::string& padrao) const {
  const Secao* s = Achar(secao);
  if (!s) return padrao;
  for (const auto& kv : s->chaves)
    if (SameText(kv.first, chave)) return kv.second;
  return padrao;
}

std::vector<std::string> TIniMemoria::ReadSection(const std::string& secao) const {
  std::vector<std::string> r;
  if (const Secao* s = Achar(secao))
    for (const auto& kv : s->chaves) r.push_back(kv.first);
  return r;
}

std::vector<std::string> TIniMemoria::Sections() const {
  std::vector<std::string> r;
  for (const auto& s : secoes_) r.push_back(s.nome);
  return r;
}

}  // namespace kv::fiscal
