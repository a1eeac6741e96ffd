// The certificate and CSC set-up over the main window, shown when an NFC-e is about to be issued and
// the company lacks either: the certificate step (password, then the .pfx file) and the CSC step
// (code and id). Only the missing steps show; with nothing missing it closes at once.
//
// Invariants: a refused certificate leaves the stored one in use; the CSC step's "Salvar" (F1)
// stores nothing while either field is blank; "Cancelar" (Esc) closes from any step and keeps what
// was saved so far. The owner is told once, through OnClose.
#pragma once

#include <QPushButton>
#include <functional>
#include <string>

#include "sale/screens/sobreposicao_venda.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kv::nfce {

class TFrmCertificadoCscConfigurar : public kv::sale::TSobreposicaoVenda {
  Q_OBJECT
 public:
  explicit TFrmCertificadoCscConfigurar(QWidget* anchor = nullptr);

  std::function<void(TFrmCertificadoCscConfigurar*)> OnClose;
  // Chooses the certificate file (a file dialog in the program; tests give a path). Empty: none.
  static std::function<QString(QWidget* pai)>& EscolherArquivo();

  void Configurar();
  void btnConfirmarClick();
  void btnCancelarClick();
  void rcBuscaCertificadoClick();

  bool ConfigurarCsc = false;
  bool ConfigurarCertificado = false;
  std::string CaminhoCertificado;

  bool EtapaCertificado() const;
  bool EtapaCsc() const;
  bool Fechada() const { return FNotificado; }
  bool Ocupado() const { return FOcupado; }
  QLineEdit* Senha() const { return edtSenhaCertificado; }
  QLineEdit* Csc() const { return edtCsc; }
  QLineEdit* CscId() const { return edtCscId; }
  QWidget* AreaUpload() const { return rcBuscaCertificado; }
  QPushButton* BotaoSalvar() const { return btnConfirmar; }

 private:
  void MostrarCertificado();
  void MostrarCsc();
  void Notificar();

  // The steps' sizes and the button bar's height.
  static constexpr int kLarguraCertificado = 482, kAlturaCertificado = 473;
  static constexpr int kLarguraCsc = 517, kAlturaCsc = 217;
  static constexpr int kAlturaBotoes = 50;

  bool FNotificado = false;
  bool FOcupado = false;
  QWidget* lyCorpoCertificado;
  QWidget* lyCorpoCsc;
  QWidget* lyBotoes;
  QLineEdit* edtSenhaCertificado;
  QToolButton* rcExibirSenha;
  QPushButton* rcBuscaCertificado;
  QLineEdit* edtCsc;
  QLineEdit* edtCscId;
  QPushButton* btnConfirmar;
  QPushButton* btnCancelar;
};

}  // namespace kv::nfce
