// The Urano writers: the framed, check-summed PRODUTOS.TXT of Urano and Urano S, and the five plain
// files of Urano URF32.
#include <cstdio>

#include <QString>

#include "scales/krv_carga_bal_geracao.h"

namespace kv::scales::geracao {

namespace {

constexpr char STX = 2, ETX = 3, LF = 10, VT = 11, FF = 12, DLE = 16;

// "000000.00" with the program's decimal comma: at least six integer digits, the amount rounded to
// cents (halves away from zero). Refused from 1.000.000,00 on, which no longer fits nine characters.
void PrecoP9(Registro& r, CargaBalCurrency valor) {
  const int64_t raw = valor.Raw();
  if (raw < 0) {
    r.N(raw, 9, "ValorVenda");  // refused as negative
    return;
  }
  const int64_t centavos = (raw + 50) / 100;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%06lld,%02lld", static_cast<long long>(centavos / 100),
                static_cast<long long>(centavos % 100));
  r.Ajustado(buf, 9, "ValorVenda", '0');
}

// "###,###,##0.00" with thousands points, padded on the left to nine, every point made a comma.
std::string FormatarPrecoURF32(CargaBalCurrency valor) {
  const int64_t centavos = (valor.Raw() + 50) / 100;
  std::string inteiro = std::to_string(centavos / 100);
  std::string agrupado;
  for (size_t i = 0; i < inteiro.size(); ++i) {
    if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado += ',';
    agrupado += inteiro[i];
  }
  char dec[8];
  std::snprintf(dec, sizeof dec, ",%02lld", static_cast<long long>(centavos % 100));
  return agrupado + dec;
}

std::string Hex(int64_t soma, bool maiusculas) {
  char buf[32];
  std::snprintf(buf, sizeof buf, maiusculas ? "%04llX" : "%04llx", static_cast<long long>(soma));
  return buf;
}

// A record and its checksum: the checksum adds the 16-bit code units of the text as the product holds
// it, before the file's code page turns the characters it lacks into "?".
struct Linha {
  Registro& r;
  int64_t ajuste = 0;  // the text fields' own code units less the sum of the bytes written for them

  // T(w): the first w characters of the text, blank-filled.
  Linha& T(const std::string& utf8, size_t w) {
    const size_t antes = r.Linha().size();
    r.T(utf8, w);
    int64_t unidades = 0;
    size_t n = 0;
    for (char32_t c : QString::fromStdString(utf8).toStdU32String()) {
      if (n == w) break;
      ++n;
      unidades += c > 0xFFFF ? 0xD800 + ((c - 0x10000) >> 10) + 0xDC00 + ((c - 0x10000) & 0x3FF) : c;
    }
    if (n < w) unidades += static_cast<int64_t>(w - n) * ' ';
    ajuste += unidades - campos::SomarCaracteres(std::string_view(r.Linha()).substr(antes));
    return *this;
  }
  int64_t Soma(std::string_view bytes) const { return campos::SomarCaracteres(bytes) + ajuste; }
};

// Code, type, description, price, validity and "D": the part the three Urano records share.
void Comum(Linha& l, Geracao& g, const TKrvCargaBalItem& it, size_t wCodigo, size_t wDescricao) {
  l.r.N(it.Codigo, wCodigo, "Codigo").C(std::string(1, TipoPesoUnidade(g, it, 'P', 'U')));
  l.T(it.Descricao, wDescricao);
  PrecoP9(l.r, it.ValorVenda);
  l.r.N(it.Validade, 4, "Validade").C("D");
}

// The line so far, then its checksum in upper case and ETX.
void Fechar(Linha& l) {
  const std::string hex = Hex(l.Soma(l.r.Linha()), true);
  l.r.C(hex).C(std::string(1, ETX)).Adicionar();
}

void NutricaoEReceita(Geracao& g, const TKrvCargaBalItem& it) {
  if (it.Nutricional.Qtd > 0) {
    Registro r(g, lItens, 256);
    Linha l{r};
    r.C(std::string{VT, STX});
    Comum(l, g, it, 5, 20);
    r.Brancos(209);
    Fechar(l);
  }
  if (!it.InformacaoExtra.Receita.empty()) {
    Registro r(g, lItens, 880);
    Linha l{r};
    r.C(std::string{FF, STX});
    Comum(l, g, it, 5, 20);
    if (it.Nutricional.Qtd <= 0) r.Brancos(209);
    l.T(it.InformacaoExtra.Receita, 615);
    Fechar(l);
  }
}

}  // namespace

void GerarUrano(Geracao& g) {
  TKrvCargaBal& carga = g.carga;
  for (int i = 0; i < carga.Produtos.Count(); ++i) {
    TKrvCargaBalItem& it = carga.Produtos.Items(i);
    g.Produto(i, it);
    Registro r(g, lItens, 64);
    Linha l{r};
    r.C(std::string{LF, STX});
    Comum(l, g, it, 5, 20);
    Fechar(l);
    NutricaoEReceita(g, it);
    g.ProgressoProduto(i, it);
  }
}

void GerarUranoS(Geracao& g) {
  TKrvCargaBal& carga = g.carga;
  for (int i = 0; i < carga.Produtos.Count(); ++i) {
    TKrvCargaBalItem& it = carga.Produtos.Items(i);
    g.Produto(i, it);
    Registro corpo(g, lItens, 96);
    Linha l{corpo};
    Comum(l, g, it, 6, 30);
    corpo.C("0000").Brancos(28);
    const std::string hex = Hex(l.Soma(corpo.Linha()), false);
    Registro(g, lItens, 96).C(std::string{DLE, STX}).C(corpo.Linha()).C(hex).C(std::string(1, ETX)).Adicionar();
    NutricaoEReceita(g, it);
    g.ProgressoProduto(i, it);
  }
}

void GerarUranoURF32(Geracao& g) {
  TKrvCargaBal& carga = g.carga;
  for (int i = 0; i < carga.Produtos.Count(); ++i) {
    TKrvCargaBalItem& it = carga.Produtos.Items(i);
    const TKrvCargaBalNutricional& n = it.Nutricional;
    g.Produto(i, it);
    Registro p(g, lItens, 43);
    p.S(it.Codigo, 6, "Codigo").C("*").C(std::string(1, TipoPesoUnidade(g, it, '0', '6'))).T(it.Descricao, 20);
    if (it.ValorVenda.Raw() < 0)
      p.N(-1, 9, "ValorVenda");
    else
      p.Ajustado(FormatarPrecoURF32(it.ValorVenda), 9, "ValorVenda", ' ');
    p.S(it.Validade, 5, "Validade").C(it.TipoValidade == tpvMeses ? "M" : "D").Adicionar();
    Registro(g, lNutricao, 57)
        .S(it.Codigo, 5, "Codigo")
        .N(n.Qtd, 6, "Nutricional.Qtd")
        .N(n.ValorEnergetico, 5, "Nutricional.ValorEnergetico")
        .V(n.Carboidrato, 6, 1, "Nutricional.Carboidrato")
        .V(n.Proteina, 6, 1, "Nutricional.Proteina")
        .V(n.GorduraTotal, 6, 1, "Nutricional.GorduraTotal")
        .V(n.GorduraSaturada, 6, 1, "Nutricional.GorduraSaturada")
        .V(n.GorduraTrans, 6, 1, "Nutricional.GorduraTrans")
        .V(n.Fibra, 6, 1, "Nutricional.Fibra")
        .V(n.Sodio, 5, 2, "Nutricional.Sodio")
        .Adicionar();
    if (n.Qtd > 0) Registro(g, lProdutoNutricao, 11).S(it.Codigo, 6, "Codigo").S(it.Codigo, 5, "Codigo").Adicionar();
    if (campos::Caracteres(it.InformacaoExtra.Receita) > 2) {
      const size_t antes = g[lReceitas].Count();
      Registro(g, lReceitas, 259).N(it.Codigo, 4, "Codigo").C(" ").T(it.InformacaoExtra.Receita, 254).AdicionarUnica();
      if (g[lReceitas].Count() > antes)
        Registro(g, lProdutoReceita, 11).S(it.Codigo, 6, "Codigo").S(it.Codigo, 5, "Codigo").Adicionar();
    }
    g.ProgressoProduto(i, it);
  }
}

}  // namespace kv::scales::geracao
