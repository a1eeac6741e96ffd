// The options of a finished sale or of an NFC-e, opened over a list by a card's tap: view the sale,
// open the NFC-e on the tax authority's site, query it, issue or re-issue it, print, and cancel the
// sale, the bonus or the NFC-e, according to the record's state. Each action runs, or opens the
// overlay that runs it, and then closes the panel, telling the owner whether its list must reload.
//
// Invariants: the automatic synchronisation is off while the panel is open; the owner is told once;
// while an overlay or a query runs, the panel's own rows are hidden.
#pragma once

#include <QPointer>
#include <functional>
#include <string>

#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QPushButton;

namespace kv::nfce {

class TFrmNfceEmissao;
class TFrmVendaNfceCancelar;
class TFrmCertificadoCscConfigurar;

class TFrmVendaOpcoes : public kv::sale::TSobreposicaoVenda {
  Q_OBJECT
 public:
  explicit TFrmVendaOpcoes(QWidget* anchor = nullptr);
  ~TFrmVendaOpcoes() override;

  std::function<void(TFrmVendaOpcoes*)> OnClose;
  // True when the operator may not issue NFC-e ("Emitir NFC-e" hidden); unset: the open company's
  // rights for the logged user. Set before the panel opens.
  std::function<bool()> NfceBloqueada;
  bool AtualizarLista() const { return FAtualizarLista; }

  void AbrirOpcoes(const QString& vendaIdpk, const QString& nfceIdpk, const QString& linkNfceSefaz,
                   const QString& numeroVenda, const QString& status, bool sincronizada, bool atualizarLista,
                   bool nfceErro, bool bonificacao, bool nfceRecebimento);

  void btnVisualizarClick();
  void btnVisualizarSefazClick();
  void btnConsultarNfceClick();
  void btnEmitirNfceClick();
  void btnCompartilharClick();
  void btnCancelarVendaClick();
  void IniciarCancelamento();
  void FecharOpcoes();

  // Read by tests and screenshots.
  QString Cabecalho() const;
  QPushButton* BotaoVisualizar() const { return btnVisualizar; }
  QPushButton* BotaoVisualizarSefaz() const { return btnVisualizarSefaz; }
  QPushButton* BotaoConsultar() const { return btnConsultarNfce; }
  QPushButton* BotaoEmitir() const { return btnEmitirNfce; }
  QPushButton* BotaoImprimir() const { return btnCompartilhar; }
  QPushButton* BotaoCancelar() const { return btnCancelarVenda; }
  TFrmNfceEmissao* Emissao() const { return FEmissaoNfce; }
  TFrmVendaNfceCancelar* Cancelamento() const { return FCancelarNfce; }
  TFrmCertificadoCscConfigurar* Configuracao() const { return FConfigurarCertificadoCsc; }

 private:
  void AtualizarComponentesTela();
  // The screen "Visualizar" opens for this sale, or empty when none can show it.
  std::string RotaVisualizar() const;
  void FecharDepoisDe50ms();
  void EsconderPainel();

  QString FVendaIdpk, FNfceIdpk, FLinkNfceSefaz, FNumeroVenda, FStatus;
  bool FAtualizarLista = false, FSincronizada = false, FNfceErro = false, FBonificacao = false, FNfceRecebimento = false;
  bool FFechado = false;
  QPointer<TFrmVendaNfceCancelar> FCancelarNfce;
  QPointer<TFrmNfceEmissao> FEmissaoNfce;
  QPointer<TFrmCertificadoCscConfigurar> FConfigurarCertificadoCsc;

  QLabel* txtNumeroVenda;
  QWidget* rcNumeroVenda;
  QPushButton* btnVisualizar;
  QPushButton* btnVisualizarSefaz;
  QPushButton* btnConsultarNfce;
  QPushButton* btnEmitirNfce;
  QPushButton* btnCompartilhar;
  QPushButton* btnCancelarVenda;
};

}  // namespace kv::nfce
