#include "scales/krv_carga_bal_geracao.h"

#include <cstdio>

namespace kv::scales::geracao {

namespace {

bool Mgv(TKrvCargaBalModelo m) {
  return m == modToledoMGV5 || m == modToledoMGV6 || m == modToledoMGV7 || m == modToledoMGV5Ver1 ||
         m == modTriunfoRdc429;
}

}  // namespace

const char* NomeArquivo(TKrvCargaBalModelo m, Lista lista) {
  const bool mgv = Mgv(m);
  switch (lista) {
    case lItens:
      if (m == modFilizola) return "CADTXT.TXT";
      if (m == modToledo) return "TXITENS.TXT";
      if (m == modUrano || m == modUranoS || m == modUranoURF32) return "PRODUTOS.TXT";
      if (m == modRamuza) return "RAMUZA_ORIGINAL.TXT";
      return mgv ? "ITENSMGV.TXT" : "";
    case lDepartamentos:
      return m == modFilizola ? "SETORTXT.TXT" : mgv ? "DEPTO.TXT" : "";
    case lReceitas:
      return m == modFilizola ? "REC_ASS.TXT" : mgv ? "TXINFO.TXT" : m == modUranoURF32 ? "RECEITAS.TXT" : "";
    case lNutricao:
      return m == modFilizola ? "NUTRI.TXT" : mgv ? "INFNUTRI.TXT" : m == modUranoURF32 ? "INFORMACOESNUTRICIONAIS.TXT" : "";
    case lProdutoNutricao:
      return m == modUranoURF32 ? "PRODUTOSINFORMACOESNUTRICIONAIS.TXT" : "";
    case lProdutoReceita:
      return m == modUranoURF32 ? "PRODUTOSRECEITAS.TXT" : "";
    case lTaras:
      return m == modToledo || mgv ? "TARA.TXT" : "";
    case lFornecedores:
      return mgv ? "TXFORN.TXT" : "";
    case lFracionadores:
      return mgv ? "FRACIONA.TXT" : "";
    case lExtra1:
      return mgv ? "CAMPEXT1.TXT" : "";
    case lExtra2:
      return mgv ? "CAMPEXT2.TXT" : "";
    case lConservacao:
      return mgv ? "CONSERVA.TXT" : "";
    case lTeclas:
      return mgv ? "TXTECLAS.TXT" : "";
    case lOperadores:
      return m == modToledoMGV6 || m == modToledoMGV7 ? "Opecad.txt" : "";
    default:
      return "";
  }
}

void Linhas::Adicionar(std::string_view linha) {
  if (inicios_.empty() && previsao > 0) {
    dados_.reserve(previsao * (linha.size() + 2));
    inicios_.reserve(previsao);
  }
  inicios_.push_back(dados_.size());
  dados_.append(linha);
  dados_.append("\r\n");
}

std::string_view Linhas::Linha(size_t i) const {
  const size_t fim = i + 1 < inicios_.size() ? inicios_[i + 1] : dados_.size();
  return std::string_view(dados_).substr(inicios_[i], fim - inicios_[i] - 2);
}

void Linhas::AdicionarUnica(std::string_view linha) {
  dobrada_.assign(linha);
  campos::DobrarNoLugar(dobrada_);
  const uint64_t h = std::hash<std::string_view>{}(dobrada_);
  auto [de, ate] = dobradas_.equal_range(h);
  for (auto it = de; it != ate; ++it)
    if (campos::IguaisSemCaixa(Linha(it->second), linha)) return;
  dobradas_.emplace(h, Count());
  Adicionar(linha);
}

void Linhas::Preceder(const Linhas& antes) {
  std::vector<size_t> inicios;
  inicios.reserve(antes.inicios_.size() + inicios_.size());
  inicios = antes.inicios_;
  for (size_t i : inicios_) inicios.push_back(i + antes.dados_.size());
  dados_.insert(0, antes.dados_);
  inicios_ = std::move(inicios);
  dobradas_.clear();
}

Geracao::Geracao(TKrvCargaBal& c, TKrvCargaBalModelo m) : carga(c), modelo(m) {
  for (int l = 0; l < kListas; ++l) {
    listas[l].arquivo = NomeArquivo(m, static_cast<Lista>(l));
    listas[l].previsao = static_cast<size_t>(l == lOperadores ? c.Operadores.Count() : c.Produtos.Count());
  }
}

void Geracao::Produto(int indice, const TKrvCargaBalItem& item) {
  indice_ = indice;
  item_ = &item;
}

void Geracao::Recusar(const std::string& motivo) {
  if (!item_) return;
  auto& [titulo, motivos] = recusas_[indice_];
  if (titulo.empty()) titulo = "Produto " + std::to_string(item_->Codigo) + " (" + item_->Descricao + ")";
  for (const std::string& m : motivos)
    if (m == motivo) return;
  motivos.push_back(motivo);
}

std::string Geracao::MensagemRecusas() const {
  std::string out;
  for (const auto& [indice, recusa] : recusas_) {
    if (!out.empty()) out += "\n";
    out += recusa.first + ": ";
    for (size_t i = 0; i < recusa.second.size(); ++i) out += (i ? "; " : "") + recusa.second[i];
  }
  return out;
}

void Geracao::ProgressoProduto(int indice, const TKrvCargaBalItem& item) {
  if (!carga.OnProgresso) return;
  char codigo[32];
  std::snprintf(codigo, sizeof codigo, "%06d", item.Codigo);
  carga.OnProgresso(std::string("Gerando produto ") + codigo + " " + item.Descricao, indice, carga.Produtos.Count());
}

void Geracao::ProgressoOperador(int indice, const TKrvCargaBalOperador& op) {
  if (carga.OnProgresso)
    carga.OnProgresso("Gerando operador " + op.Codigo + " " + op.Nome, indice, carga.Operadores.Count());
}

Registro& Registro::T(std::string_view utf8, size_t w) {
  for (unsigned char c : utf8)
    if (c >= 0x80) return TBytes(campos::Cp1252(utf8), w);
  return TBytes(utf8, w);
}

Registro& Registro::TBytes(std::string_view cp, size_t w) {
  const size_t n = std::min(cp.size(), w);
  linha_.append(cp.data(), n);
  linha_.append(w - n, ' ');
  return *this;
}

Registro& Registro::Z(std::string_view utf8, size_t w) {
  linha_ += campos::CompletarEsquerda(campos::Cp1252(utf8), w, '0');
  return *this;
}

void Registro::NaoCabe(const char* campo, size_t w) {
  g_.Recusar(std::string(campo) + " não cabe em " + std::to_string(w) + " dígitos em " + g_[lista_].arquivo);
}

Registro& Registro::N(int64_t valor, size_t w, const char* campo) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(valor));
  if (valor < 0) {
    g_.Recusar(std::string(campo) + " não pode ser negativo em " + g_[lista_].arquivo);
    linha_.append(w, '0');
  } else if (static_cast<size_t>(n) > w) {
    NaoCabe(campo, w);
    linha_.append(w, '0');
  } else {
    linha_.append(w - static_cast<size_t>(n), '0');
    linha_.append(buf, static_cast<size_t>(n));
  }
  return *this;
}

Registro& Registro::S(int64_t valor, size_t w, const char* campo) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(valor));
  if (valor < 0) {
    g_.Recusar(std::string(campo) + " não pode ser negativo em " + g_[lista_].arquivo);
    linha_.append(w, ' ');
  } else if (static_cast<size_t>(n) > w) {
    NaoCabe(campo, w);
    linha_.append(w, ' ');
  } else {
    linha_.append(w - static_cast<size_t>(n), ' ');
    linha_.append(buf, static_cast<size_t>(n));
  }
  return *this;
}

Registro& Registro::Ajustado(const std::string& texto, size_t w, const char* campo, char fill) {
  if (texto.size() > w) {
    g_.Recusar(std::string(campo) + " não cabe em " + std::to_string(w) + " caracteres em " + g_[lista_].arquivo);
    linha_.append(w, fill);
  } else {
    linha_.append(w - texto.size(), fill);
    linha_.append(texto);
  }
  return *this;
}

char TipoPesoUnidade(Geracao& g, const TKrvCargaBalItem& item, char peso, char unidade) {
  if (item.Tipo == tpvUnidade) return unidade;
  if (item.Tipo != tpvPeso)
    g.Recusar("venda por EAN-13 não existe no formato " + NomeModeloCargaBal(g.modelo));
  return peso;
}

}  // namespace kv::scales::geracao
