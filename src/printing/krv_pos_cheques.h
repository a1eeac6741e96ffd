// Cheque layouts: where each bank's cheque gets the amount in figures and in words, the payee, the
// city, the date and a remark, in millimetres, read from "KrvPosCheque.ini" in the data folder or,
// without it, from the built-in layouts. Also the amount in Portuguese words and the bank field of
// a CMC7 line, which cheque printing needs.
//
// Invariants:
// - After loading, `BancoPadrao` names a bank that has a layout (a "PADRAO" layout for bank 0 is
//   inserted when there is none at all).
// - Layouts are loaded once, on the first lookup, and again after a different file is assigned.
#pragma once

#include <string>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing {

struct TKrvPosCheque {
  int32_t CodBanco = 0;
  std::string Nome;
  TKrvPoint Valor, Extenso, Favorecido, Cidade, Dia, Mes, Ano, Complemento;
};

class TKrvPosCheques {
 public:
  TKrvPosCheques();
  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& nome);
  std::string ResourceName = "KrvPosCheque";
  TKrvPoint Dimensao{154, 93};
  int32_t BancoPadrao = 0;
  bool Carregado() const { return carregado_; }

  void Load();
  void LoadFromText(const std::string& ini);
  const TKrvPosCheque* FindPosCheque(int32_t codBanco, bool usaPadraoSeNaoAchar = true);
  void Clear();
  TKrvPosCheque& Add();
  int Count() const { return static_cast<int>(itens_.size()); }
  const TKrvPosCheque& operator[](int i) const { return itens_[i]; }

  static const char* TextoPadrao();

 private:
  std::string fileName_;
  bool carregado_ = false;
  std::vector<TKrvPosCheque> itens_;
};

// "mil duzentos e trinta e quatro reais e cinquenta centavos".
std::string ValorPorExtenso(double valor);
// The bank number of a CMC7 line (its first three digits), or -1.
int32_t BancoDoCMC7(const std::string& linha);
// The program's folder for data files ($KORVESSA_HOME, else ~/.local/share/korvessa-local).
std::string PastaDados();

}  // namespace kv::printing
