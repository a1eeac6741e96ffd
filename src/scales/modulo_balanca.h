// The scales data module: the checkout scale opened from the settings, one weighing on demand for the
// sale screen and the settings screen, and the two model lists of the settings screen.
//
// Invariants:
// - `BalancaAtivada` is true only after an `AtivarBalancaCheckout` that opened the scale, and false
//   from the start of the next one, and again when a weighing finds the port gone.
// - `PesoLido` is a weight rounded to 3 decimals, or 0 when the last weighing gave none; an unstable,
//   negative or overloaded reading, or a silent scale, is never a weight.
// - The operator sees Portuguese messages only; the cause of a failure goes to the log.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "scales/krv_bal.h"
#include "scales/krv_carga_bal.h"

namespace kv::scales {

// A settings value by key (the open company's parameters in the program).
using TLerParametro = std::function<std::string(const std::string& chave)>;
// A toast: text, kind ("aviso", "erro"), position ("TopCentro"), seconds.
using TMostrarAviso = std::function<void(const QString& texto, const QString& tipo, const QString& posicao, int segundos)>;

// The integer of a setting's text, or `fallback` when it is not an integer.
int InteiroOuPadrao(const std::string& texto, int fallback);

class TDmBalanca {
 public:
  TDmBalanca();

  TKrvBAL KrvBalanca;
  // The label-scale load-file writer (Filizola until a load chooses its model).
  TKrvCargaBal KrvBalancaCarga;
  bool BalancaAtivada() const { return FBalancaAtivada; }
  void SetBalancaAtivada(bool v) { FBalancaAtivada = v; }
  double PesoLido() const { return FPesoLido; }
  void SetPesoLido(double v) { FPesoLido = v; }
  const QString& RespostaBalanca() const { return FRespostaBalanca; }
  void SetRespostaBalanca(const QString& v) { FRespostaBalanca = v; }

  // Set by the program: the settings, the toasts and the log of causes.
  TLerParametro LerParametro;
  TMostrarAviso MostrarAviso;
  std::function<void(const std::string& causa, const std::string& funcao)> RegistrarLog;

  void AtivarBalancaCheckout();
  void LerPesoBalancaCheckout();
  void KrvBalancaLePeso(double peso, const std::string& resposta);
  // The sale screen's weighing: opens a closed scale first (false when it cannot be opened), weighs,
  // hands over the weight and the text, and resets them as the screen has used them.
  bool LerPesoParaVenda(double& peso, QString& resposta);
  // Closes the scale (program exit).
  void Fechar();

  // The combo items of the settings screen and the item selected (0).
  static std::vector<std::string> BalancasCheckout();
  static std::vector<std::string> BalancasRetaguarda();
  template <class Combo>
  static void CarregarBalancasCheckout(Combo& c) { Preencher(c, BalancasCheckout()); }
  template <class Combo>
  static void CarregarBalancasRetaguarda(Combo& c) { Preencher(c, BalancasRetaguarda()); }

  // Bytes as the operator can read them: printable characters followed by a blank, others as "#"
  // and their code.
  static QString FormatarRespostaBalanca(const std::string& resposta);

 private:
  template <class Combo>
  static void Preencher(Combo& c, const std::vector<std::string>& itens) {
    c.clear();
    for (const auto& i : itens) c.addItem(QString::fromStdString(i));
    c.setCurrentIndex(0);
  }
  std::string Parametro(const std::string& chave) const { return LerParametro ? LerParametro(chave) : std::string(); }
  void Log(const std::string& causa, const std::string& funcao) const {
    if (RegistrarLog) RegistrarLog(causa, funcao);
  }
  bool FBalancaAtivada = false;
  double FPesoLido = 0;
  QString FRespostaBalanca;
};

// The program's one module.
TDmBalanca& DmBalanca();

}  // namespace kv::scales
