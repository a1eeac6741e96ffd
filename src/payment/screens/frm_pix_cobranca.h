// The overlay that takes one PIX payment on screen: it asks the server's PIX service for a charge of
// the amount, shows it as a QR code and as a copy-and-paste code, polls every 3 seconds until it is
// settled, records it (a PIX movement, the line marked) and closes paid; the operator may copy or
// print the code, or cancel, which removes the charge on the server.
//
// Invariants:
// - One server call at a time: a poll stops the timer and only its end starts it again; the cancel
//   waits for a running call, asks once more and closes paid when the charge was paid meanwhile.
// - A failed poll is logged, not shown, and polling resumes; nothing of a failed call counts as paid.
// - OnClose runs once; the QR picture is made once per charge (5 pixels a module) and only scaled
//   when painted.
#pragma once

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "core/classe_empresa.h"
#include "payment/cobranca_pix.h"
#include "payment/impressao_cobranca_pix.h"
#include "payment/screens/frm_cobranca_pai.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kv::payment {

class TFrmPixCobranca : public TFrmCobrancaPai {
  Q_OBJECT
 public:
  TFrmPixCobranca(sale::ContextoVenda& ctx, IServicoPix& servico, const kv::core::TAtalhosGerais& gerais,
                  QWidget* anchor);
  ~TFrmPixCobranca() override;

  void GerarCobrancaPix(const QString& AOrigemIdpk, const QString& AOrigem, const QString& AFormaPgtoIdpk,
                        const QString& AVendaFormaPgtoIdpk, const QString& APixIdpk, double AValorCobranca);

  QString PixIdpk() const { return FCobranca.PixIdpk; }
  QString LinkqrCode() const { return FLinkqrCode; }
  const QImage& QRCodeBitmap() const { return FQRCodeBitmap; }
  // Prints the shown charge's QR print-out; unset, the print button stays hidden.
  std::function<void(const std::shared_ptr<printing::TDocumento>&)> ImprimirQrCode;
  // The printable documents of the shown charge (its QR print-out, built once the charge is shown; the
  // print button shows with it) and that print-out's tag text for a receipt printer.
  const printing::TListaDocumentos& Documentos() const { return FDocumentos; }
  const std::string& TextoImpressaoESCPOS() const { return FTextoImpressaoESCPOS; }
  // The poll interval (3000 ms; tests shorten it).
  int IntervaloConsulta = 3000;

  void btnCancelarCobrancaClick();
  void btnCopiarPixClick();
  void btnImprimirQrCodeClick();
  // A server call is running.
  bool Trabalhando() const { return FTrabalhando; }

  QLabel *txtTitulo, *txtValorCobranca, *txtMsgErro;
  QWidget *lyLoading, *lyQrCode, *lyErro, *pbQrCode, *lyAreaQr, *rcCopiaCola;
  QProgressBar* aniLoading;
  QLineEdit* edtCopiaColaPix;
  QPushButton *btnCopiarPix, *btnCancelarCobranca, *btnImprimirQrCode;
  QTimer* tmConsultaPix;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Trabalhar(std::function<void()> trabalho, std::function<void()> fim);
  void IniciarCriacao();
  void MostrarCobranca(const QString& hash);
  // The QR picture of a text, five pixels a module, and the box repainted.
  void GerarQrCode(const QString& texto);
  void MontarDocumentoImpressao();
  void MostrarErro(const QString& mensagem);
  // A creation or reload that failed after the server answered: the error block without the waiting title.
  void MostrarFalha(const QString& mensagem);
  void Consultar();
  void ExecutarCancelamento();
  void FecharFrame();
  void AjustarTamanho();
  void PosicionarQrCode();
  void LoadingNoCorpo(bool preenche);

  sale::ContextoVenda& ctx_;
  TCobrancaPix FCobranca;
  QString FLinkqrCode;
  QImage FQRCodeBitmap;
  printing::TListaDocumentos FDocumentos;
  std::string FTextoImpressaoESCPOS;
  bool FQrCodeImpresso = false;
  bool FFechando = false;
  bool FFrameFechado = false;
  bool FTrabalhando = false;
  bool FCancelarPendente = false;
};

}  // namespace kv::payment
