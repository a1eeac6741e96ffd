// The customer list ("ROUTE/CLIENTE", "Clientes"): the open company's customers 30 a page, found by
// code, document or words, narrowed by the "Filtros" panel (city, registration status, ordering);
// a tap on a customer shows "Detalhes do Cliente"; "Adicionar Cliente" (F1) and a card's edit button
// open the customer form.
#pragma once

#include <QFrame>
#include <functional>

#include "backoffice/clientes.h"
#include "backoffice/screens/frm_lista_base.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;

namespace kv::backoffice {

class TFrmFiltroCliente : public TFrmFiltroValores {
  Q_OBJECT
 public:
  TFrmFiltroCliente(QWidget* owner, sale::ContextoVenda& ctx);
  TFiltroClienteValores Filtro() const { return TFiltroClienteValores::DeJson(Valores()); }
  // The cities of the company's addresses, read when the panel first opens (reading them at the
  // list's opening read every address of the company); until then the city box holds "Sem Cidade"
  // and the city of the filter in force.
  void CarregarCidades();
  bool CidadesCarregadas() const { return FCidadesCarregadas; }
  void Open(const QByteArray& paramsJson = QByteArray()) override;
  void btnLimparFiltroTap() override;
  void LoadFilterFilePath() override;
  // Whether the ordering in force is the one the ordering box shows: after "Limpar" the list keeps
  // those waiting for upload first while the box shows no ordering.
  bool OrdenacaoExibida() const;
  QComboBox *cbbCidade, *cbbOrdenacao, *cbbSituacaoCadastral;

 protected:
  JsonValores LerControles() const override;
  void Mostrar(const JsonValores& v) override;
  JsonValores Padrao() const override;
  std::string WhereSalvo(const JsonValores& v) const override;
  std::string OrderBySalvo(const JsonValores& v) const override;

 private:
  sale::ContextoVenda& ctx_;
  bool FCidadesCarregadas = false;
  bool FLimpando = false;  // "Limpar" applying the cleared filter
};

class TFrmCardCliente : public QFrame {
  Q_OBJECT
 public:
  TFrmCardCliente(const TDadosCliente& d, QWidget* parent);
  TDadosCliente Dados;
  QString FClienteIdpk, FClienteNome;
  QPushButton* RctAlterar;
  QLabel* imgPendente;
  std::function<void()> AoClicar;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
};

struct TAmbienteClientes {
  sale::ContextoVenda* Contexto = nullptr;
  QString AtalhoCadastrar;
  std::function<bool()> SomenteDoUsuario;
};

class TFrmCliente : public TFrmListaBase {
  Q_OBJECT
 public:
  TFrmCliente(TAmbienteClientes amb, QWidget* parent = nullptr);
  void FrameExit() override;
  // The hardware back key, with the on-screen keyboard hidden, is consumed and closes an open filter
  // panel as a plain close (the panel takes it first when no field has the focus).
  bool HasKeyUp() const override { return true; }
  void FrameKeyUp(int& key, int modifiers) override;
  void ExibirDetalhesCliente(TFrmCardCliente* card);
  void AlterarClienteClick(TFrmCardCliente* card);
  std::vector<TFrmCardCliente*> Cards() const;
  // The last card while a further page may follow (its first painting asks for it), else none.
  TFrmCardCliente* FUltimoCardCliente() const;
  // The last card's first painting: the next page of the listing.
  void UltimoCardClientePainting();
  void PedirProximaPagina() override;
  // The worker's page: the customers of one page, read with the conditions taken on the main thread.
  static std::vector<TDadosCliente> listarClientes(sale::ContextoVenda& ctx, const TConsultaClientes& c);
  TFrmFiltroCliente* Filtro() const { return static_cast<TFrmFiltroCliente*>(FiltroPainel()); }
  bool DetalhesVisiveis() const;
  // Esc: frees the cards and goes to the sale screen (the details, when open, go with the screen).
  void ActVoltarExecute();
  QFrame* Detalhes_Fundo() const { return rcFundoDetalhesCliente; }
  QStringList Detalhes() const;  // code, name, document, RG/IE, city, address, e-mail, phone

 protected:
  int ListarPagina(int pular, int quantidade) override;
  std::function<TFilling()> LeituraEmSegundoPlano(int pular, int quantidade) override;
  TFrmFiltroValores* CriarFiltro() override;
  QStringList ChipsFiltro() const override;
  bool FiltroAtivo() const override;
  void AoEntrar() override;
  // The open details follow the screen's size (the window resized, the side menu folded).
  void resizeEvent(QResizeEvent* e) override;

 private:
  TAmbienteClientes amb_;
  bool FPrimeiraEntrada = true;
  QPushButton* btnCadastrar;
  QAction* ActCadastrar;
  QFrame* rcFundoDetalhesCliente;
  QLabel *txtCodigo, *txtNome, *txtDocumento, *txtRgIe, *txtCidade, *txtEndereco, *txtEmail, *txtTelefone;
};

}  // namespace kv::backoffice
