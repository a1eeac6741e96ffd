// The detail of one receivable over the whole window ("Detalhes da conta", also "ROUTE/DETALHESCONTA"):
// its amounts with fine and interest today, its origin with "Abrir Origem", and its payment entries
// with what they settled. The list opens it for the tapped row and frees it when it closes.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include <QDate>
#include <QImage>

#include "backoffice/cobrancas_conta.h"
#include "backoffice/contas_receber.h"
#include "shell/screens/card_pai.h"
#include "shell/screens/frm_pai.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QScrollArea;
class QVBoxLayout;

namespace kv::backoffice {

// One payment entry of the receivable (40 px): date (the waiting-to-be-sent mark above it, the
// refusal's red icon below it), user, type, payment form, description and value. A deleted entry
// shows its texts in red and its body disabled.
class TFrmCardMovimentoLancamento : public kv::shell::TfrmCardPai {
  Q_OBJECT
 public:
  TFrmCardMovimentoLancamento(const TLancamentoConta& l, QWidget* parent);
  QString LancamentoIdpk;
  QLabel *TxtData, *TxtUsuario, *TxtTipo, *TxtFormaPgto, *TxtDescricao, *TxtValor;
  QLabel *ImgPendente, *SvgErroSincronizacao;
  QWidget* LyErroSincronizacao;
};

// One boleto or PIX charge of the receivable (50 px): the kind's tag, situation, identifier,
// description, due date, value and its buttons (a PIX charge shows "Visualizar", a boleto "Imprimir";
// both "Excluir").
class TFrmCardBoletoPix : public kv::shell::TfrmCardPai {
  Q_OBJECT
 public:
  TFrmCardBoletoPix(const TCobrancaConta& c, QWidget* parent);
  TCobrancaConta Cobranca;
  QString LinkUrl, PixIdpk, BoletoIdpk;
  QFrame* RcTagTipo;
  QLabel *TxtTipo, *TxtSituacao, *TxtIdentificador, *TxtDescricao, *TxtVencimento, *TxtValor;
  QPushButton *rcBtnVisualizar, *rcBtnImprimir, *rcBtnExcluir;
};

class TFrmContasReceberDetalhes : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmContasReceberDetalhes(sale::ContextoVenda& ctx, QWidget* parent = nullptr);

  void AbrirDetalhesContaReceber(const QString& idpk);
  // Shows the tab at `aba` (0 "Geral" .. 3 "Boleto / PIX").
  void SelecionarAba(int aba);
  // Reloads the receivable shown (its data, entries and, while it is open, its charges).
  void AtualizarTela() override;
  std::function<void()> OnClose;
  // Issues or removes a charge on a worker ("emitir"/"excluir", kind, id or account, description,
  // due date); the message to show, empty on success. What it raises is logged under the operation's
  // name, with no toast. Not set: the charges tab shows, read-only.
  std::function<QString(const QString& acao, const QString& tipo, const QString& id, const QString& conta,
                        const QString& descricao, const QDate& vencimento)>
      Cobrar;
  // Opens a screen by its route (by default through the main window's route control).
  std::function<void(const std::string& rota, const kv::shell::Json& params)> AbrirRota;
  // Runs the manual synchronisation after a charge was issued or removed (or refused).
  std::function<void()> Sincronizar;
  QPushButton* BotaoAbrirOrigem() const { return btnAbrirOrigem; }
  QLabel* AvisoOrigem() const { return txtAvisoOrigem; }
  QLabel* TagOrigem() const { return rcTagOrigem; }
  QWidget* FormularioEmissao() const { return lyEmissao; }
  QComboBox* ContaEmissao() const { return cbConta; }
  // Issues a charge of the kind ("boleto" or "pix") with the form's values (tests call it).
  void GerarCobranca(const QString& tipo) { ExecutarCobranca(QStringLiteral("emitir"), tipo, QString()); }
  // Opens a boleto's PDF (downloaded once into the data folder under its id).
  std::function<void(const QString& boletoIdpk, const QString& link)> AbrirPdfBoleto;
  // The charges tab: the live boletos and PIX charges as cards; the issuing form only without any.
  void CarregarBoletosPix();
  const std::vector<TFrmCardBoletoPix*>& Cobrancas() const { return FCardsBoletoPix; }
  // The PIX panel of a charge: its QR code (the copy-and-paste code, 4 modules of quiet zone), the
  // description, the value and the code to copy. A charge without a code shows a toast instead.
  void VisualizarPix(const TCobrancaConta& c);
  // Draws the QR code of a text into the PIX panel's box.
  void GerarQrCodePix(const QString& texto);
  QWidget* PainelPix() const { return rcFundoCobrancaPix; }
  QLabel* QrCodePix() const { return pbQrCode; }
  QLineEdit* CopiaColaPix() const { return edtCopiaColaPix; }

  const std::vector<TFrmCardMovimentoLancamento*>& Lancamentos() const { return FCardsLancamento; }
  QTabWidget* Abas() const { return tcAbas; }
  const TDetalheContaReceber& Detalhe() const { return FDetalhe; }
  void btnVoltarTap() { FecharDetalhes(); }
  void btnAbrirOrigemTap();
  // Closes the overlay and fires OnClose (the list frees it then).
  void FecharDetalhes();
  // The card buttons of a charge.
  void VisualizarPixTap(TFrmCardBoletoPix* card);
  void ImprimirBoletoTap(TFrmCardBoletoPix* card);
  void ExcluirCobrancaTap(TFrmCardBoletoPix* card);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  sale::ContextoVenda& ctx_;
  TDetalheContaReceber FDetalhe;
  QWidget* FCorpo;
  QTabWidget* tcAbas;
  QLabel* txtGeral;
  QLabel* txtOrigem;
  QLabel* rcTagOrigem;
  QLabel* txtAvisoOrigem;
  QWidget* lyEmissao;
  QPushButton* btnAbrirOrigem;
  QScrollArea* vsLancamentos;
  QScrollArea* vsBoletoPix;
  QVBoxLayout* lyCardsLancamento;
  QVBoxLayout* lyCardsBoletoPix;
  std::vector<TFrmCardMovimentoLancamento*> FCardsLancamento;
  std::vector<TFrmCardBoletoPix*> FCardsBoletoPix;
  QLabel* txtNenhumLancamento;
  QLabel* txtNenhumaCobranca;
  QComboBox* cbConta;
  QLineEdit* edtDescricao;
  QWidget* rcFundoCobrancaPix;
  QObject* FSobreCorpo;  // keeps the PIX panel over the whole overlay
  // The QR code's bitmap, 5 px a module, drawn stretched over pbQrCode.
  QImage QRCodeBitmap;
  QLabel *txtPixDescricao, *txtPixValor, *pbQrCode;
  QLineEdit* edtCopiaColaPix;
  void ExecutarCobranca(const QString& acao, const QString& tipo, const QString& id);
  void CarregarDadosConta();
  void CarregarLancamentos();
  // The entries, then the charges tab and its lists while the receivable is open; true when it is.
  bool CarregarAbasConta();
  void CarregarContasEmissao();
};

// Opens the detail of a receivable over the main window (the one open is closed first).
void AbrirDetalhesContaReceber(const QString& idpk);

}  // namespace kv::backoffice
