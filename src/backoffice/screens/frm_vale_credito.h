// The credit vouchers: the list ("ROUTE/VALECREDITO", newest first; a tap on a voucher opens its
// options: delete, print, edit) and the entry ("ROUTE/VALECREDITOCADASTRO": a value, an optional
// customer found or registered there, and a description, or the description of an existing
// voucher). Saving goes through backoffice/vale_credito.h and is followed by the upload of pending
// customers and vouchers when the server answers.
//
// Invariants: a user with the partial voucher right sees only his vouchers and those of no user; a
// user whose voucher right is denied makes, changes and deletes none; a deleted voucher leaves the list; the entry's form survives the customer registration it opens.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "backoffice/screens/frm_lista_base.h"
#include "backoffice/vale_credito.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv::backoffice {

struct TAmbienteVale {
  sale::ContextoVenda* Contexto = nullptr;
  std::function<bool()> SomenteDoUsuario;
  // The user's voucher right is denied: the list is only seen (and printed), never changed.
  std::function<bool()> Bloqueado;
  // Whether the server answers (asked before the upload, on the main thread).
  std::function<bool()> ServidorOnline;
  // Sends pending customers and vouchers, on a worker; false when the server is not reachable.
  std::function<bool()> EnviarVales;
  // Opens the customer picker; gives the picker back (none when it could not open), which frees itself
  // when it closes.
  std::function<QWidget*(std::function<void(const QString&, const QString&, const QString&)>)> SelecionarCliente;
};

// A voucher's row in the list: its id, how the server knows it, and its texts.
class TFrmCardValeCredito : public QFrame {
  Q_OBJECT
 public:
  explicit TFrmCardValeCredito(const TValeInfo& v, QWidget* parent = nullptr);
  QString FValeIdpk;
  int FMetodoSincronizacao = 0;
  QLabel* TxtDataCriacao;
  QLabel* TxtDescricao;
  QLabel* TxtCliente;
  QLabel* TxtCodigo;
  QLabel* TxtStatus;
  QLabel* TxtCreditoTotal;
  QLabel* TxtCreditoUtilizado;
};

class TFrmValeCredito : public TFrmListaBase {
  Q_OBJECT
 public:
  explicit TFrmValeCredito(TAmbienteVale amb, QWidget* parent = nullptr);
  QStringList CodigosListados() const;
  // A tap on the voucher's card: its options.
  void Selecionar(const QString& idpk);
  void btnExcluirTap();
  void btnImprimirTap();
  void btnEditarTap();
  QWidget* Opcoes() const { return rcOpcoes; }
  QLabel* CodigoOpcoes() const { return txtCodigoVale; }
  TFrmCardValeCredito* Card(const QString& codigo) const;
  void btnNovoValeCreditoTap();
  // Shows the options (`exibir`), or else reloads the list (`atualizar`), or else closes them.
  void ExibirOpcoes(bool exibir, bool atualizar);
  void rcOpcoesTap() { ExibirOpcoes(false, false); }
  void svgFechaOpcoesTap() { ExibirOpcoes(false, false); }

 protected:
  int ListarPagina(int pular, int quantidade) override;
  std::function<TFilling()> LeituraEmSegundoPlano(int pular, int quantidade) override;
  static std::vector<TValeInfo> ListarVales(sale::ContextoVenda& ctx, int firstReg, const QString& campoLivre, int quantidade,
                                            const QString& usuario);
  void AoEntrar() override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  // The cards of a page read on the worker (main thread).
  int MontarVales(const std::vector<TValeInfo>& linhas);
  // The id of the voucher whose options are open (empty for none).
  QString ValeSelecionado() const { return FCardValeSelecionado ? FCardValeSelecionado->FValeIdpk : QString(); }
  // False, with the refusal shown, when the user's voucher right is denied.
  bool Permitido(const QString& acao);
  TAmbienteVale amb_;
  QPointer<TFrmCardValeCredito> FUltimoCardVale;
  QPointer<TFrmCardValeCredito> FCardValeSelecionado;
  QFrame* rcOpcoes;
  QLabel* txtCodigoVale;
};

class TFrmValeCreditoCadastro : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  explicit TFrmValeCreditoCadastro(TAmbienteVale amb, QWidget* parent = nullptr);
  void SetParams(const kv::shell::Json& params) override;
  void FrameEnter() override;
  void FrameExit() override;
  QWidget* PrimeiroCampo() override;
  void btnSalvarClick();
  void btnCadastrarClienteTap();
  void btnCancelarTap();
  void btnBuscarClienteTap();
  void edtDescricaoKeyDown();
  void edtValorCreditoKeyDown();
  // A click in the value selects its whole text 10 ms later.
  void edtValorCreditoClick();
  void edtValorCreditoExit();
  void CarregarValeCredito();
  void CarregarNomeCliente();

  QLineEdit* Valor() const { return edtValorCredito; }
  QPushButton* BotaoCadastrarCliente() const { return btnCadastrarCliente; }
  QString ClienteIdpk() const { return FClienteIdpkSelecionado; }
  QLineEdit* Descricao() const { return edtDescricao; }
  QLineEdit* Cliente() const { return edtCliente; }

 private:
  TAmbienteVale amb_;
  QString FAcao, FValeIdpk, FClienteIdpkSelecionado;
  // The customer picker while it is open.
  QPointer<QWidget> FClienteSelecionar;
  QLineEdit* edtCliente;
  QPushButton* btnBuscarCliente;
  QPushButton* btnCadastrarCliente;
  QPushButton* btnCancelar;
  QPushButton* btnSalvar;
  QLabel* txtTituloCabecalho;
  QLineEdit* edtValorCredito;
  QLineEdit* edtDescricao;
  QLineEdit* edtDataInsercao;
};

}  // namespace kv::backoffice
