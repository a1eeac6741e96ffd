// Label-scale load files: the product load of the deli and bakery scales (TKrvCargaBal with its items,
// their sub-objects and the operators) and the generation of the files of the eleven scale formats.
//
// Invariants:
// - The model is a plain store: no setter checks or converts; the writers only read it, except the
//   extra-information code (CodigoInformacaoExtra), which updates InformacaoExtra.Codigo.
// - Money (CargaBalCurrency) is fixed-point with four decimals, so the formats' truncations work on the
//   exact cents ("2,999" gives 299 cents, never 300, and 12,34 never 1233).
// - A generation writes the whole set of files of its format or leaves the folder as it was: the files
//   are written unnamed (or under hidden temporary names) and put in place together only when all are
//   whole; ArquivosGerados lists only files put in place.
// - A number that does not fit its field, or is negative, refuses the whole generation with one
//   EKrvCargaBal naming every product, field and file at fault; texts are cut to their width.
// - Files are Windows-1252 without byte-order mark, CR LF after every line (the last one too);
//   a character the code page lacks is written as "?".
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::scales {

// The component's exception: input checks and refused values.
class EKrvCargaBal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Currency amount: the value times 10,000 in a 64-bit integer. A double given to it is rounded to
// the nearest ten-thousandth (halves to even), as an assignment of a float to a Currency does.
class CargaBalCurrency {
 public:
  constexpr CargaBalCurrency() = default;
  CargaBalCurrency(double value) : raw_(static_cast<int64_t>(std::nearbyint(value * 10000.0))) {}  // NOLINT
  static constexpr CargaBalCurrency FromRaw(int64_t raw) {
    CargaBalCurrency c;
    c.raw_ = raw;
    return c;
  }
  constexpr int64_t Raw() const { return raw_; }
  double AsDouble() const { return static_cast<double>(raw_) / 10000.0; }
  friend constexpr bool operator==(CargaBalCurrency a, CargaBalCurrency b) { return a.raw_ == b.raw_; }

 private:
  int64_t raw_ = 0;
};

// The formats; the ordinal is what the setting modelo_balanca_ret stores.
enum TKrvCargaBalModelo : int {
  modFilizola,
  modToledo,
  modUrano,
  modUranoS,
  modToledoMGV5,
  modToledoMGV6,
  modToledoMGV7,
  modUranoURF32,
  modRamuza,
  modToledoMGV5Ver1,
  modTriunfoRdc429,
};
inline constexpr int kModelosCargaBal = 11;

enum TKrvCargaBalTipoVenda : int { tpvPeso, tpvUnidade, tpvEAN13, tpvEAN13Und };
enum TKrvCargaBalTipoValidade : int { tpvDias, tpvMeses };
enum TKrvCargaBalNutriUndPorcao : int { tpGramas, tpMililitros, tpUnidades };
enum TKrvCargaBalNutriUndPorcao429 : int { tpGramas429, tpMililitros429 };
enum TKrvCargaBalNutriPartdecimal : int { tpPara0, tpPara14, tpPara13, tpPara12, tpPara23, tpPara34 };
enum TKrvCargaBalNutriPartdecimal429 : int {
  tpPara0_429,
  tpPara14_429,
  tpPara13_429,
  tpPara12_429,
  tpPara23_429,
  tpPara34_429
};
enum TKrvCargaBalNutriMedCaseira : int {
  tpColherSopa,
  tpColherCafe,
  tpColherCha,
  tpXicara,
  tpDeXicara,
  tpUnidade,
  tpPacote,
  tpFatia,
  tpFatiaFina,
  tpPedaco,
  tpFolha,
  tpPao,
  tpBiscoito,
  tpBisnaguinha,
  tpDisco,
  tpCopo,
  tpPorcao,
  tpTablete,
  tpSache,
  tpAlmodega,
  tpBife,
  tpFile,
  tpConcha,
  tpBala,
  tpPratoFundo,
  tpPitada,
  tpLata
};
enum TKrvCargaBalNutriMedCaseira429 : int {
  tpColherSopa429,
  tpColherCafe429,
  tpColherCha429,
  tpXicara429,
  tpDeXicara429,
  tpUnidade429,
  tpPacote429,
  tpFatia429,
  tpFatiaFina429,
  tpPedaco429,
  tpFolha429,
  tpPao429,
  tpBiscoito429,
  tpBisnaguinha429,
  tpDisco429,
  tpCopo429,
  tpPorcao429,
  tpTablete429,
  tpSache429,
  tpAlmodega429,
  tpBife429,
  tpFile429,
  tpConcha429,
  tpBala429,
  tpPratoFundo429,
  tpPitada429,
  tpLata429,
  tpXicaraCha429,
  tpPratoRaso429
};

struct TKrvCargaBalSetor {
  int32_t Codigo = 0;
  std::string Descricao;
};

struct TKrvCargaBalTaras {
  int32_t Codigo = 0;
  std::string Descricao;
  CargaBalCurrency Valor;  // kilograms
  int32_t TipoTara = 0;
  CargaBalCurrency ValorMaximoTara;
};

struct TKrvCargaBalFornecedor {
  int16_t Codigo = 0;
  std::string Observacao, Descricao1, Descricao2, Descricao3, Descricao4, Descricao5;
};

struct TKrvCargaBalFracionador {
  int16_t Codigo = 0;
  std::string Observacao, Descricao1, Descricao2, Descricao3;
};

struct TKrvCargaBalConservacao {
  int16_t Codigo = 0;
  std::string Observacao, Descricao1, Descricao2, Descricao3;
};

struct TKrvCargaBalInformacaoExtra {
  int32_t Codigo = 0;
  std::string Observacao;
  std::string Receita;  // the recipe or ingredients text
};

struct TKrvCargaBalTeclado {
  int32_t Tecla = 0;  // 0 = no key
  int32_t Pagina_Teclado = 1;
  int32_t Codigo_Teclado = 1;
};

struct TKrvCargaBalExtra1 {
  int16_t Codigo = 0;
  std::string Observacao, Linha2, Linha3, Linha1, Linha4, Linha5;
};

struct TKrvCargaBalExtra2 {
  std::string Observacao;
  int16_t Codigo = 0;
  std::string Linha2, Linha3, Linha1, Linha4, Linha5;
};

// The nutrition table: the classic fields and those of the RDC 429 labelling rule (suffix 429).
struct TKrvCargaBalNutricional {
  TKrvCargaBalNutricional() { Limpar(); }
  // Resets the classic table but Descricao; the 429 fields are kept.
  void Limpar();

  int32_t Codigo = 0;
  std::string Descricao;
  int32_t Qtd = 0;
  TKrvCargaBalNutriUndPorcao UndPorcao = tpGramas;
  int32_t PartInteira = 0;
  TKrvCargaBalNutriPartdecimal PartDecimal = tpPara0;
  TKrvCargaBalNutriMedCaseira MedCaseira = tpColherSopa;
  int32_t ValorEnergetico = 0;
  CargaBalCurrency Carboidrato, Proteina, GorduraTotal, GorduraSaturada, GorduraTrans, Fibra, Sodio;
  bool QtdeAutomaticaPorcao429 = false;
  int32_t QtdePorcEmb429 = 0;
  int32_t PartIntMedidaCaseira429 = 0;
  int32_t QtdePorcao429 = 0;
  TKrvCargaBalNutriMedCaseira429 MedCaseira429 = tpColherSopa429;
  double FibraAlimentar429 = 0, AcucaresAdicionados429 = 0, Lactose429 = 0;
  int32_t AltoSodio429 = 0, ValorEnergetico429 = 0;
  double AcucaresTotais429 = 0;
  int32_t AltoGordura429 = 0;
  double GordurasTrans429 = 0;
  CargaBalCurrency Carboidrato429;
  double Proteinas429 = 0;
  int32_t AltoAcucar429 = 0;
  double GordurasTotais429 = 0, Sodio429 = 0, Galactose429 = 0, GordurasSaturadas429 = 0;
  TKrvCargaBalNutriUndPorcao429 UndPorcao429 = tpGramas429;
  TKrvCargaBalNutriPartdecimal429 PartDecMedidaCaseira429 = tpPara0_429;
  int32_t ImprimeLactoseGalactose = 0;
  double ProteinasEstendido429 = 0, GordurasTotaisEstendido429 = 0, AcucaresAdicionadosEstendido429 = 0,
         AcucaresTotaisEstendido429 = 0;
  bool ImprimeCamposEstendido = false;
};

// One product of the load.
struct TKrvCargaBalItem {
  // The extra-information code for a format (see the .cpp): reading it updates InformacaoExtra.Codigo
  // for the formats that number recipes.
  int32_t CodigoInformacaoExtra(TKrvCargaBalModelo modelo);

  CargaBalCurrency ValorVenda;
  int16_t ModeloEtiqueta = 0;
  std::string Descricao;
  int32_t Codigo = 0;
  TKrvCargaBalTipoVenda Tipo = tpvPeso;
  int16_t Validade = 0;
  std::string Lote = "0";
  TKrvCargaBalTipoValidade TipoValidade = tpvDias;
  TKrvCargaBalSetor Setor;
  TKrvCargaBalNutricional Nutricional;
  TKrvCargaBalTaras Tara;
  TKrvCargaBalFornecedor Fornecedor;
  TKrvCargaBalFracionador Fracionador;
  TKrvCargaBalConservacao Conservacao;
  TKrvCargaBalExtra1 Extra1;
  TKrvCargaBalExtra2 Extra2;
  int32_t CodigoTexto1 = 0, CodigoTexto2 = 0, CodigoTexto3 = 0, CodigoInfoNutr = 0;  // carried, never written
  int32_t CodigoTara = 0;
  int16_t CodigoFornecedor = 0, CodigoFracionador = 0, CodigoConservacao = 0;
  int16_t ImpValidade = 1;
  int16_t ImpEmbalagem = 1;
  std::string EAN13Fornecedor;
  TKrvCargaBalInformacaoExtra InformacaoExtra;
  TKrvCargaBalTeclado Teclado;
  int16_t CodigoExtra1 = 0, CodigoExtra2 = 0;
};

// One scale operator (MGV6 and MGV7 only). The one-character fields start as character 0.
struct TKrvCargaBalOperador {
  std::string Codigo, Nome;
  char16_t Tipo = 0, Bloqueado = 0;
  std::string Senha;
  char16_t Logoff = 0;
  std::string MinutosLogoff, NomeCompleto, CodigoBarras;
};

// An owning list: New appends a default object; Items outside 0..Count-1 raises std::out_of_range.
template <typename T>
class TKrvCargaBalLista {
 public:
  T& New() {
    itens_.push_back(std::make_unique<T>());
    return *itens_.back();
  }
  T& Items(int index) { return *itens_.at(Indice(index)); }
  const T& Items(int index) const { return *itens_.at(Indice(index)); }
  void SetItems(int index, std::unique_ptr<T> item) { itens_.at(Indice(index)) = std::move(item); }
  int Count() const { return static_cast<int>(itens_.size()); }
  void Clear() { itens_.clear(); }

 private:
  static size_t Indice(int index) {
    if (index < 0) throw std::out_of_range("índice fora da lista: " + std::to_string(index));
    return static_cast<size_t>(index);
  }
  std::vector<std::unique_ptr<T>> itens_;
};

using TKrvCargaBalItens = TKrvCargaBalLista<TKrvCargaBalItem>;
using TKrvCargaBalOperadores = TKrvCargaBalLista<TKrvCargaBalOperador>;

using TKrvCargaBalProgresso = std::function<void(const std::string& Mensagem, int ProgressoAtual, int ProgressoTotal)>;

// The load component: fill Produtos (and Operadores), choose Modelo, call GerarArquivos.
class TKrvCargaBal {
 public:
  // Writes the files of Modelo into ADiretorio. Refusals, in this order: blank folder text, a folder
  // that does not exist (or is not a folder), no products, a format outside the eleven, then the
  // values no field can hold. A file that cannot be written fails with a Portuguese message and
  // leaves the files of the previous generation as they were.
  void GerarArquivos(const std::string& ADiretorio);

  const std::vector<std::string>& ArquivosGerados() const { return arquivosGerados_; }
  std::string ModeloStr() const;

  TKrvCargaBalProgresso OnProgresso;
  // Raises OnProgresso when a handler is assigned.
  void NotificarProgresso(const std::string& Mensagem, int ProgressoAtual, int ProgressoTotal) const {
    if (OnProgresso) OnProgresso(Mensagem, ProgressoAtual, ProgressoTotal);
  }
  TKrvCargaBalItens Produtos;
  TKrvCargaBalOperadores Operadores;
  TKrvCargaBalModelo Modelo = modFilizola;

 private:
  std::vector<std::string> arquivosGerados_;
};

// The display name of a format ("Toledo MGV5"; ToledoMGV5Ver1 for modToledoMGV5Ver1); empty outside the eleven.
std::string NomeModeloCargaBal(TKrvCargaBalModelo modelo);
// The enumeration name without "mod" ("ToledoMGV6"), as the settings screen lists them; empty outside.
std::string NomeEnumeracaoCargaBal(TKrvCargaBalModelo modelo);
// The format of an enumeration name without "mod" (case-insensitive); -1 when unknown.
int ModeloCargaBalPorNome(const std::string& nome);

}  // namespace kv::scales
