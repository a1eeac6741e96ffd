// The overlay that takes one payment on a card machine not wired to the counter: it writes a charge
// document to the cloud store, where the machine's app picks it up, reads every 3 seconds whether the
// app wrote the paid document, records it (a card or PIX movement, the line marked) and closes paid.
// Credit asks cash or instalments first; the operator may type the transaction by hand instead, or
// cancel, which deletes the charge document.
//
// Invariants:
// - One exchange at a time: a poll stops the timer and only its end starts it again; the cancel waits
//   for a running poll, reads the paid document once more (paid: closes paid) and deletes the charge
//   on a worker; a refused deletion keeps the overlay open.
// - A paid document is recorded once; a closing overlay ignores late polls.
// - Enter confirms only while the instalments are asked.
// - The line's open charge document is kept in a device file until recorded or deleted; the line's
//   next charge reads it first, so a payment made while the program was down is recorded, not charged
//   again.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/classe_empresa.h"
#include "payment/cobranca_pos.h"
#include "payment/screens/frm_cobranca_pai.h"
#include "sale/contexto_venda.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv::sale {
class TFrmCobrancaDadosManual;
}

namespace kv::payment {

class TFrmPosCobranca : public TFrmCobrancaPai {
  Q_OBJECT
 public:
  TFrmPosCobranca(sale::ContextoVenda& ctx, TContaPos conta, const kv::core::TAtalhosGerais& gerais, QWidget* anchor);
  ~TFrmPosCobranca() override;

  void GerarCobrancaPos(const QString& AOrigemIdpk, const QString& AOrigem, const QString& AFormaPgtoIdpk,
                        const QString& AVendaFormaPgtoIdpk, const QString& AFinanceiroContaIdpk, double AValorCobranca,
                        int AFormaPgtoClassificacao);

  QString IdCobrancaPosMaquininha() const { return FIdCobrancaPosMaquininha; }
  bool ErroSalvar() const { return FErroSalvar; }
  bool Trabalhando() const { return FTrabalhando; }
  int IntervaloConsulta = 3000;
  // "Qual o tipo do pagamento?": 1 cash, 2 instalments (the choice dialog by default).
  std::function<int()> PerguntarParcelamento;
  // Uploads a recorded movement ("cartao"/"pix"); the server's id or "".
  std::function<QString(const QString& idpk, const QString& tipo)> EnviarCobranca;
  std::function<bool()> ServidorOnline;

  void btnConfirmarParcelasClick();
  void btnCancelarCobrancaClick();
  void AbrirCobrancaDadosManual();
  kv::sale::TFrmCobrancaDadosManual* CobrancaDadosManual() const { return FCobrancaDadosManual; }

  QLabel *txtTitulo, *txtValorCobranca, *txtDescricaoCobranca, *txtValorParcelas, *txtMsgErro;
  QWidget *lyDadosCobranca, *lyParcelas, *lyErro;
  QLineEdit* edtQtdeParcelas;
  QPushButton *rctSub, *rctAdd, *btnConfirmarParcelas, *btnCancelarCobranca, *btnInformarDadosManual;
  QTimer* tmConsultaPos;

 private:
  // Runs `trabalho` on a worker, then on the main thread `sempre` (also when a cancel waits) and `fim`
  // (unless the overlay is closing); a cancel pressed meanwhile runs after `sempre`.
  void Trabalhar(std::function<void()> trabalho, std::function<void()> fim, std::function<void()> sempre = {});
  void IniciarCriacao();
  void MostrarErro(const QString& mensagem);
  void MostrarBotoes();
  void Consultar();
  void ExecutarCancelamento();
  void AtualizarPreview();
  void FecharCobranca();
  // The manual-entry overlay closed: paid closes this overlay, unpaid resumes polling.
  void FecharFCobrancaDadosManual();
  // On a worker: the paid document recorded (once), the line marked, the movement sent up.
  bool ProcessaRecebimentoPos(const Json& doc);

  sale::ContextoVenda& ctx_;
  TTrocaPos FTroca;
  kv::core::TAtalhosGerais FGerais;
  QString FIdCobrancaPosMaquininha;
  QString FBancoPosIdpk;
  bool FErroSalvar = false;
  bool FGravado = false;
  bool FFechando = false;
  bool FFechado = false;
  bool FTrabalhando = false;
  bool FCancelarPendente = false;
  int FTagVoltarManual = 0;
  int FTagConfirmarManual = 0;
  kv::sale::TFrmCobrancaDadosManual* FCobrancaDadosManual = nullptr;
};

}  // namespace kv::payment
