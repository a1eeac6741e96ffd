#include "fiscal/model/KrvIBGE.h"

#include <filesystem>

#include <cstdlib>
#include <algorithm>
#include <fstream>

namespace kv::fiscal {

namespace {

std::string Normalizar(const std::string& s) { return UpperCase(Trim(TiraAcentos(s))); }

}  // namespace

void TKrvIBGE::SetCacheArquivo(const std::string& caminho) {
  std::lock_guard lk(mtx_);
  cacheArquivo_ = caminho;
}

std::string TKrvIBGE::CacheArquivo() const {
  std::lock_guard lk(mtx_);
  return cacheArquivo_;
}

const std::vector<TKrvIBGECidade>& TKrvIBGE::Carregar() {
  std::lock_guard lk(mtx_);
  auto it = carregadas_.find(cacheArquivo_);
  if (it != carregadas_.end()) return *it->second;
  std::ifstream in(cacheArquivo_, std::ios::binary);
  if (!in) throw EKrvException("Arquivo de municípios não encontrado: " + cacheArquivo_);
  auto lista = std::make_shared<std::vector<TKrvIBGECidade>>();
  std::string linha;
  while (std::getline(in, linha)) {
    linha = Trim(linha);
    if (linha.empty() || linha[0] == '#') continue;
    std::vector<std::string> c;
    size_t ini = 0;
    for (;;) {
      size_t p = linha.find(';', ini);
      c.push_back(linha.substr(ini, p == std::string::npos ? std::string::npos : p - ini));
      if (p == std::string::npos) break;
      ini = p + 1;
    }
    if (c.size() < 4) continue;
    TKrvIBGECidade cid;
    cid.CodMunicipio = StrToIntDef(c[0], 0);
    cid.Municipio = Trim(c[1]);
    cid.CodUF = StrToIntDef(c[2], 0);
    cid.UF = UpperCase(Trim(c[3]));
    if (cid.CodMunicipio > 0) lista->push_back(std::move(cid));
  }
  auto& ref = *lista;
  carregadas_[cacheArquivo_] = std::move(lista);
  return ref;
}

int TKrvIBGE::BuscarPorCodigo(int codigo, std::vector<TKrvIBGECidade>& Cidades) {
  auto& r = Cidades;
  r.clear();
  for (const auto& c : Carregar())
    if (c.CodMunicipio == codigo) r.push_back(c);
  return static_cast<int>(r.size());
}

int TKrvIBGE::BuscarPorNome(const std::string& nome, const std::string& uf, bool exata,
                            std::vector<TKrvIBGECidade>& Cidades) {
  auto& r = Cidades;
  r.clear();
  const std::string n = Normalizar(nome), u = UpperCase(Trim(uf));
  if (n.empty()) return 0;
  for (const auto& c : Carregar()) {
    if (!u.empty() && c.UF != u) continue;
    const std::string cn = Normalizar(c.Municipio);
    if (exata ? cn == n : cn.find(n) != std::string::npos) r.push_back(c);
  }
  if (!exata) {  // an exact match first
    std::stable_partition(r.begin(), r.end(), [&](const TKrvIBGECidade& c) { return Normalizar(c.Municipio) == n; });
  }
  return static_cast<int>(r.size());
}

std::string PastaDadosPrograma() {
  if (const char* h = std::getenv("KORVESSA_HOME"); h && *h) return h;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.local/share/korvessa-local";
}

TKrvIBGE& ObterTabelaIBGE(const std::string& pasta) {
  // The table object is guarded by its own lock: NFC-e documents are written on the emission worker
  // while the correction screen and the synchronisation build theirs on other threads, and two
  // lookups at once would race on the loaded list and on the cache file name.
  static TKrvIBGE tabela;
  const bool padrao = Trim(pasta).empty();
  // The installed program's folder is read-only on this platform: "the program's own folder" is the
  // program's data folder.
  std::string p = padrao ? PastaDadosPrograma() : Trim(pasta);
  if (p.back() != '/') p += '/';
  const std::string atual = tabela.CacheArquivo();
  const std::string nomeAtual = atual.empty() ? std::string() : std::filesystem::path(atual).filename().string();
  std::string arquivo = p + (nomeAtual.empty() ? std::string("KrvIBGE.txt") : nomeAtual);
#ifdef KV_TABELA_IBGE_PADRAO
  // The program's data folder without a table of its own uses the table that ships with the program
  // (the data folder starts empty, and every municipality lookup would fail).
  std::error_code ec;
  if (padrao && !std::filesystem::exists(arquivo, ec)) arquivo = KV_TABELA_IBGE_PADRAO;
#endif
  tabela.SetCacheArquivo(arquivo);
  return tabela;
}

}  // namespace kv::fiscal
