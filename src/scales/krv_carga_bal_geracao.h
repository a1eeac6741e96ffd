// One generation of load files in progress: the fourteen line lists with their file names for the
// format, the values refused so far, and the record builder the format writers use.
//
// Invariants:
// - A list holds its lines as the file will: Windows-1252 bytes, CR LF after each; a long list spills
//   into an unnamed file in the target folder, which is gone unless the whole set is put in place.
// - AdicionarUnica keeps one line per case-folded text, in the order of first appearance.
// - Every refused value is kept once per product, field and file, in product order, so the message
//   names every product at fault.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scales/krv_carga_bal.h"
#include "scales/krv_carga_bal_campos.h"

namespace kv::scales::geracao {

// The lists in the order they are saved.
enum Lista : int {
  lItens,
  lDepartamentos,
  lReceitas,
  lNutricao,
  lProdutoNutricao,
  lProdutoReceita,
  lTaras,
  lFornecedores,
  lFracionadores,
  lExtra1,
  lExtra2,
  lConservacao,
  lTeclas,
  lOperadores,
  kListas
};

// The file name of a list for a format; empty when the format has no such file.
const char* NomeArquivo(TKrvCargaBalModelo modelo, Lista lista);

// Writes every list under a hidden temporary name from the start, as on file systems without
// unnamed files (network shares); the tests run both ways.
void UsarSoArquivosNomeados(bool sim);

// A file of the set that cannot be written: EKrvCargaBal with the path and the cause in Portuguese.
[[noreturn]] void FalhaArquivo(const std::string& caminho, int erro);

// A list's lines as the file will hold them: each line followed by CR LF. A long list goes out to an
// unnamed file in the target folder as it grows (so a big load never sits whole in memory); it gets
// a temporary name there only when the whole set is ready (Finalizar), and is gone if the generation
// fails before that.
class Linhas {
 public:
  Linhas() = default;
  Linhas(const Linhas&) = delete;
  Linhas& operator=(const Linhas&) = delete;
  ~Linhas() { Descartar(); }

  std::string arquivo;     // file name for the format, for messages and saving
  std::string destino;     // its full path in the folder; empty for a scratch list
  size_t previsao = 0;     // lines expected (the products): room for them is taken with the first line
  bool emMemoria = false;  // kept whole in memory (the keys file is reordered at the end)

  void Adicionar(std::string_view linha);
  // Appends unless an equal line (ignoring letter case) is there already.
  void AdicionarUnica(std::string_view linha);
  // Puts `antes`'s lines in front of these (lists kept in memory).
  void Preceder(const Linhas& antes);

  size_t Count() const { return inicios_.size(); }
  bool Vazia() const { return inicios_.empty(); }
  // A line of a list kept in memory.
  std::string_view Linha(size_t i) const;

  // Writes what is left and gives the file a temporary name beside `destino`; answers that name.
  std::string Finalizar();
  // The file was put in place: nothing left to remove.
  void Colocado() { nomeado_.clear(); }
  // Closes and removes the file of a generation that did not finish.
  void Descartar();

 private:
  void Esvaziar();
  void Abrir();
  bool IgualA(size_t i, std::string_view linha);

  std::string dados_;                                   // lines not yet in the file
  uint64_t gravados_ = 0;                               // bytes already in the file
  std::vector<uint64_t> inicios_;                       // offset of each line in the file
  std::unordered_multimap<uint64_t, size_t> dobradas_;  // hash of the folded line -> its index
  std::string dobrada_, lida_;                          // scratch
  int fd_ = -1;
  std::string nomeado_;  // the file's temporary name, once it has one
};

class Geracao {
 public:
  // `pasta` is the target folder with its delimiter; empty for a generation that saves nothing.
  Geracao(TKrvCargaBal& carga, TKrvCargaBalModelo modelo, const std::string& pasta = "");

  TKrvCargaBal& carga;
  TKrvCargaBalModelo modelo;
  Linhas listas[kListas];

  Linhas& operator[](Lista l) { return listas[l]; }

  // The product the writer is on (its position from 0), for the refusal messages.
  void Produto(int indice, const TKrvCargaBalItem& item);
  void Recusar(const std::string& motivo);
  bool TemRecusas() const { return !recusas_.empty(); }
  std::string MensagemRecusas() const;

  // "Gerando produto %6.6d %s" after the product at `indice`.
  void ProgressoProduto(int indice, const TKrvCargaBalItem& item);
  void ProgressoOperador(int indice, const TKrvCargaBalOperador& op);

 private:
  int indice_ = -1;
  const TKrvCargaBalItem* item_ = nullptr;
  // product index -> (its heading, its reasons in order)
  std::map<int, std::pair<std::string, std::vector<std::string>>> recusas_;
};

// Builds one record of a list's file.
class Registro {
 public:
  Registro(Geracao& g, Lista lista, size_t tamanho = 128) : g_(g), lista_(lista) { linha_.reserve(tamanho); }

  // T(w) of a UTF-8 text.
  Registro& T(std::string_view utf8, size_t w);
  // T(w) of Windows-1252 bytes.
  Registro& TBytes(std::string_view cp1252, size_t w);
  // Z(w) of a UTF-8 text.
  Registro& Z(std::string_view utf8, size_t w);
  // An integer in decimal padded on the left with `fill` to w characters; refused (and w fill
  // characters written) when negative or wider than w.
  Registro& FormatarInteiro(int64_t valor, size_t w, char fill, const char* campo);
  // N(w): zero-filled.
  Registro& N(int64_t valor, size_t w, const char* campo) { return FormatarInteiro(valor, w, '0', campo); }
  // S(w): blank-filled.
  Registro& S(int64_t valor, size_t w, const char* campo) { return FormatarInteiro(valor, w, ' ', campo); }
  // V(w,d) of a Currency amount.
  Registro& V(CargaBalCurrency valor, size_t w, int d, const char* campo) {
    return N(campos::FormatarValor(valor, d), w, campo);
  }
  // D(w,d): a double rounded to four decimals, then V(w,d).
  Registro& D(double valor, size_t w, int d, const char* campo) {
    return N(campos::FormatarValorDouble(valor, d), w, campo);
  }
  // Windows-1252 bytes as they stand.
  Registro& C(std::string_view bytes) {
    linha_.append(bytes);
    return *this;
  }
  Registro& Brancos(size_t n) {
    linha_.append(n, ' ');
    return *this;
  }
  // A field built elsewhere that must not exceed w characters (the price patterns).
  Registro& Ajustado(const std::string& texto, size_t w, const char* campo, char fill);

  const std::string& Linha() const { return linha_; }
  std::string Tirar() { return std::move(linha_); }
  void Adicionar() { g_[lista_].Adicionar(linha_); }
  void AdicionarUnica() { g_[lista_].AdicionarUnica(linha_); }

 private:
  void NaoCabe(const char* campo, size_t w);
  Geracao& g_;
  Lista lista_;
  std::string linha_;
};

// The writers: each appends the lines of its format to the lists and raises the product progress.
// Toledo layouts: 0 modToledo, 1 modToledoMGV5Ver1, 2 modToledoMGV5, 3 modToledoMGV6, 4 modToledoMGV7,
// 5 modTriunfoRdc429.
void GerarToledo(Geracao& g, int layout);
// MGV7: the Toledo writer with layout 4. Triunfo: the Toledo writer with layout 5.
void GerarToledoMGV7(Geracao& g);
void GerarTriunfo(Geracao& g);
void GerarFilizola(Geracao& g);
void GerarUrano(Geracao& g);
void GerarUranoS(Geracao& g);
void GerarUranoURF32(Geracao& g);
void GerarRamuza(Geracao& g);

// The one-character codes of the sale type for the formats that define only weight and unit;
// refuses the EAN-13 types (naming the product) and writes `peso` for them.
char TipoPesoUnidade(Geracao& g, const TKrvCargaBalItem& item, char peso, char unidade);

}  // namespace kv::scales::geracao
