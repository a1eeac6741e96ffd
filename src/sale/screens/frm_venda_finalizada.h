// The finished-sale screen ("ROUTE/VENDAFINALIZADA"): on arrival it finishes the current sale in
// the domain (closed, posted to the open register and taken out of stock in one transaction),
// opens the cash drawer when configured, shows what was sold and how it was paid beside a preview
// of the documents it prints (the receipt, then the payment lines' documents), prints them on
// request or at once when configured, uploads the sale when configured, and leaves for the next
// sale. Opened with {"acao": "visualizar_venda", "ven_idpk": id} it only shows a sale finished
// earlier and its documents (nothing is finished, opened, uploaded), and "Voltar" returns to the
// screen that opened it.
//
// Invariants:
// - A sale the domain refused to finish is never shown as finished: the operator goes back to the
//   payment screen with the refusal's toast.
// - The screen's keys (F1, Enter) work once per arrival; leaving disables them.
// - "Imprimir" prints and then leaves; after a failed print the operator stays, with the keys on.
// - The tick boxes decide what is printed, at every print of the arrival; the preview shows one
//   document at a time and every document of the list can be reached with the arrows.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "core/classe_empresa.h"
#include "sale/classe_venda.h"
#include "sale/documentos_venda_finalizada.h"
#include "shell/screens/frm_pai.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QBoxLayout;
class QWidget;

#include <stdexcept>
#include <string>

namespace kv::sale {

// One built document of the sale: its page for the preview and what the printing needs.
struct TDocumentoVendaFinalizada {
  QString Titulo;
  TTipoDocumentoFinalizada Tipo = TTipoDocumentoFinalizada::Recibo;
  QWidget* Pagina = nullptr;             // built under the parent given; the screen frees it
  std::shared_ptr<void> Documento;       // handed back to ImprimirDocumentos
};

// The receipt (or one of its copies) could not be built: the documents built before it come with
// the failure, to be shown and printed as usual; the payment lines' documents were not built.
struct EDocumentosIncompletos : std::runtime_error {
  EDocumentosIncompletos(const std::string& mensagem, std::vector<TDocumentoVendaFinalizada> documentos)
      : std::runtime_error(mensagem), Documentos(std::move(documentos)) {}
  std::vector<TDocumentoVendaFinalizada> Documentos;
};

// What the finished-sale screen asks of the printing subsystem; the program's composition fills it.
struct TImpressaoVendaFinalizada {
  // The documents of a sale (its NFC-e's receipt when it has one, else the sale or order receipt,
  // then the payment lines' documents), pages built under `parent`. Throws EDocumentosIncompletos
  // when the receipt cannot be built.
  std::function<std::vector<TDocumentoVendaFinalizada>(const QString& vendaIdpk, const QString& nfceIdpk,
                                                       QWidget* parent)>
      MontarDocumentos;
  // Prints the documents in the given order; `fim` gets true when every one was sent.
  std::function<void(std::vector<std::shared_ptr<void>> documentos, std::function<void(bool)> fim)> ImprimirDocumentos;

  bool Disponivel() const { return MontarDocumentos && ImprimirDocumentos; }
};

struct TAmbienteVendaFinalizada {
  ContextoVenda* Contexto = nullptr;
  TVenda* Venda = nullptr;
  kv::core::TAtalhosVenda Atalhos;
  std::function<void()> AbrirGaveta;
  // The server is reachable; uploads a sale and returns its id after the upload ("" when not sent).
  std::function<bool()> ServidorOnline;
  std::function<QString(const QString& vendaIdpk)> EnviarVenda;
  // Empty: printing is not in the build (the button says so and the preview tells why).
  TImpressaoVendaFinalizada Impressao;
};

class TFrmVendaFinalizada : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmVendaFinalizada(TAmbienteVendaFinalizada ambiente, QWidget* parent = nullptr);
  ~TFrmVendaFinalizada() override;

  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  void btnProximaVendaClick();
  void btnImprimirClick();
  void imgFatAntClick();
  void imgFatProxClick();
  void btnVendaNfceClick();
  void btnDocumentosClick();

  bool Finalizada() const { return FFinalizada; }
  bool Visualizacao() const { return FVisualizacao; }
  QString Titulo() const;
  QString TextoTotal() const;
  QStringList LinhasPagamento() const;
  QPushButton* BotaoProximaVenda() const { return btnProximaVenda; }
  QPushButton* BotaoImprimir() const { return btnImprimir; }
  // The preview.
  const std::vector<TDocumentoVendaFinalizada>& Documentos() const { return FDocumentos; }
  int DocIndex() const { return FDocIndex; }
  QString TituloDocumento() const;
  QWidget* ListaDocumentos() const { return lyDocList; }
  QWidget* MenuDocumentos() const { return lyMenu; }
  QPushButton* BotaoVendaNfce() const { return btnVendaNfce; }
  QPushButton* BotaoDocumentos() const { return btnDocumentos; }
  QWidget* OpcoesCrediario() const { return lyOpcoesCrediario; }
  QCheckBox* MarcaComprovanteCrediario() const { return ckImprimeComprovCred; }
  QCheckBox* MarcaCarne() const { return ckImprimeCarne; }
  // The yellow "NFC-e pendente!" banner, shown while the sale's NFC-e is incorrect or rejected.
  QWidget* AvisoNfcePendente() const { return rcAvisoNfcePendente; }
  // The customer's phone and e-mail of the sale, in rows no state shows.
  QLineEdit* edtCelular = nullptr;
  QLineEdit* edtEmail = nullptr;
  QWidget* lyCelular = nullptr;
  QWidget* lyEmail = nullptr;
  // Leaving the phone field puts the phone mask on it.
  void edtCelularExit();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void MontarResumo(const QString& vendaIdpk);
  void GerarImpressao();
  void MontarDocumentos();
  void LimparDocumentos();
  void ExibirDocumentos(int indice);
  void Imprimir(std::function<void(bool)> fim);
  void Sair();
  void VoltarParaVenda(bool perguntarOrigem = true);
  // The sale's NFC-e as stored now: its idempotency key, and the banner for an incorrect (2) or
  // rejected (5) one; an id without its row is dropped (the sale receipt is built instead), and so is
  // a note not authorised, for its receipt only.
  void VerificarNfcePendente();
  // Neither a sale nor an NFC-e to show.
  bool SemDocumento() const { return venda_.VendaIdpk.isEmpty() && venda_.NfceIdpk.isEmpty(); }
  // "sincronizar_venda_automatica" = "S": the sale goes up before its documents are built when
  // "quando_sincronizar_venda_automatica" is "1", on leaving otherwise.
  bool EnviarAntesDosDocumentos() const;
  // Uploads the sale behind the wait card (offline: the toast, nothing sent) and then runs `depois`.
  // `semConexao`: what follows when the server is offline (`depois` when not given).
  void EnviarVenda(std::function<void()> depois, std::function<void()> semConexao = {});
  void AjustarDisposicao();

  TAmbienteVendaFinalizada amb_;
  ContextoVenda& ctx_;
  TVenda& venda_;
  bool FFinalizada = false;
  bool FVendaSumiu = false;  // the sale was not finished because it no longer exists (deleted elsewhere)
  bool FNfceSemAutorizacao = false;  // the sale's NFC-e has no authorisation: no DANFE of it
  bool FPrimeiraVez = true;
  bool FSaindo = false;
  bool FVisualizacao = false;
  QString FVendaVisualizada;
  kv::shell::Json FVoltar;  // {"rota": ..., "params": {...}} of the screen that opened a view
  int FGeracao = 0;         // an arrival's number: a late document build of an earlier one is dropped
  std::vector<TDocumentoVendaFinalizada> FDocumentos;
  int FDocIndex = -1;
  QBoxLayout* FDisposicao;
  QLabel* lblFinalizada;
  QWidget* rcAvisoNfcePendente;
  QLabel* txtValorVenda;
  QLabel* txtResumo;
  QVBoxLayout* FPagamentos;
  QWidget* lyOpcoesCrediario;
  QCheckBox* ckImprimeComprovCred;
  QCheckBox* ckImprimeCarne;
  QWidget* lyDadosVenda;
  QWidget* rcImpressao;
  QWidget* FColunaImpressao;
  QWidget* lyDocList;
  QPushButton* imgFatAnt;
  QPushButton* imgFatProx;
  QLabel* txtFaturaNome;
  QWidget* lyMenu;
  QPushButton* btnVendaNfce;
  QPushButton* btnDocumentos;
  QScrollArea* rolagemImpressao;
  QWidget* lyFrameImpressao;
  QVBoxLayout* FFrameLayout;
  QLabel* txtSemImpressao;
  QPushButton* btnImprimir;
  QPushButton* btnProximaVenda;
  QAction* ActImprimir;
  QAction* ActProximaVenda;
};

}  // namespace kv::sale
