// The finished-sale screen ("ROUTE/VENDAFINALIZADA"): on arrival it finishes the current sale in
// the domain (closed, posted to the open register and taken out of stock in one transaction),
// opens the cash drawer when configured, shows what was sold and how it was paid, uploads the sale
// when configured, and leaves for the next sale.
//
// Invariants:
// - A sale the domain refused to finish is never shown as finished: the operator goes back to the
//   payment screen with the refusal's toast.
// - The screen's keys (F1, Enter) work once per arrival; leaving disables them.
// - "Imprimir" prints and then leaves; after a failed print the operator stays, with the keys on.
#pragma once

#include <functional>

#include "core/classe_empresa.h"
#include "sale/classe_venda.h"
#include "shell/screens/frm_pai.h"

class QAction;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kv::sale {

struct TAmbienteVendaFinalizada {
  ContextoVenda* Contexto = nullptr;
  TVenda* Venda = nullptr;
  kv::core::TAtalhosVenda Atalhos;
  std::function<void()> AbrirGaveta;
  // The server is reachable; uploads a sale and returns its id after the upload ("" when not sent).
  std::function<bool()> ServidorOnline;
  std::function<QString(const QString& vendaIdpk)> EnviarVenda;
  // Prints the documents of the finished sale (the NFC-e's receipt when it has one, else the sale's
  // receipt); `fim` gets true when every document was sent. Empty: printing is not in the build.
  std::function<void(const QString& vendaIdpk, const QString& nfceIdpk, std::function<void(bool)> fim)> Imprimir;
};

class TFrmVendaFinalizada : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVendaFinalizada(TAmbienteVendaFinalizada ambiente, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void btnProximaVendaClick();
  void btnImprimirClick();

  bool Finalizada() const { return FFinalizada; }
  QString Titulo() const;
  QString TextoTotal() const;
  QStringList LinhasPagamento() const;
  QPushButton* BotaoProximaVenda() const { return btnProximaVenda; }
  QPushButton* BotaoImprimir() const { return btnImprimir; }

 private:
  void MontarResumo();
  void Sair();
  void VoltarParaVenda();

  TAmbienteVendaFinalizada amb_;
  ContextoVenda& ctx_;
  TVenda& venda_;
  bool FFinalizada = false;
  bool FPrimeiraVez = true;
  bool FSaindo = false;
  QLabel* lblFinalizada;
  QLabel* txtValorVenda;
  QLabel* txtResumo;
  QVBoxLayout* FPagamentos;
  QPushButton* btnImprimir;
  QPushButton* btnProximaVenda;
  QAction* ActImprimir;
  QAction* ActProximaVenda;
};

}  // namespace kv::sale
