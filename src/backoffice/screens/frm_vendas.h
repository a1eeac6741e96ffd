// The sales list ("ROUTE/VENDAS", "Vendas"): the open company's sales and bonus sales, 30 a page,
// newest first (those waiting for upload on top), found by number or by the customer's name or
// nickname and narrowed by the "Filtros" panel; a bar of totals per status whose boxes filter by
// status; a tap on a sale opens its options (view, cancel, NFC-e), a tap on its NFC-e badge the
// NFC-e list. Opened with {"venda_numero"} (the cash entry's link) it lists that sale.
//
// Invariants:
// - The totals and the list read the same rows under the same conditions (the totals without the
//   status), so the "Total" box is the sum of the status boxes and counts what the list lists.
// - The panel's values are the filter: the chips show them, the conditions are built from them.
#pragma once

#include <QFrame>
#include <QPointer>
#include <functional>

#include "backoffice/screens/frm_lista_base.h"
#include "backoffice/vendas.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;

namespace kv::nfce {
class TFrmVendaOpcoes;
}

namespace kv::backoffice {

class TFrmFiltroVenda : public TFrmFiltroValores {
  Q_OBJECT
 public:
  // `hoje` is asked each time: a panel made yesterday clears to today's period.
  TFrmFiltroVenda(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje);
  TFiltroVendaValores Filtro() const { return TFiltroVendaValores::DeJson(Valores(), FHoje()); }
  void CarregarVendedores();
  // Sets the status combo and takes the filter (a totals box's tap).
  void DefinirStatus(int status);
  void LoadFilterFilePath() override;

  QComboBox *cbbStatus, *cbbTipo, *cbbVendedor, *cbbSincronizacao, *cbbNfceGerada;
  QDateEdit *deData, *ateData;

 protected:
  JsonValores LerControles() const override;
  void Mostrar(const JsonValores& v) override;
  JsonValores Padrao() const override;
  void MostrarSemLembranca() override;
  JsonValores Salvaveis(const JsonValores& v) const override;
  std::string WhereSalvo(const JsonValores& v) const override;

 private:
  sale::ContextoVenda& ctx_;
  std::function<QDate()> FHoje;
};

class TFrmCardVenda : public QFrame {
  Q_OBJECT
 public:
  TFrmCardVenda(const TDadosVenda& d, QWidget* parent);
  TDadosVenda Dados;
  // Copied from the row.
  QString VendaIdpk, NumeroVenda, Status, NumeroNfce, NfceIdpk, LinkNfce;
  bool NfceErro = false;
  QLabel *TxtNumero, *TxtNomeCliente, *TxtData, *TxtValor, *TxtTipo, *TxtStatus;
  // The type and status tags: rounded boxes holding their text (the same labels as TxtTipo, TxtStatus).
  QLabel *RcTagTipo, *RcTagStatus;
  QLabel *ImgPendente, *SvgErroSincronizacao;
  QWidget* LyErroSincronizacao;
  QPushButton* RcEmitida;
  std::function<void()> AoClicar;
  void Selecionar(bool s);
  bool Destacado() const { return FSelecionado || FSobCursor; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Pintar();
  bool FSelecionado = false;
  bool FSobCursor = false;
};

// Opens the options of a finished sale (`kv::nfce::TFrmVendaOpcoes`) over `ancora` for a listed sale:
// its state (cancelled, bonus, NFC-e issued or with an error, not yet sent) decides the rows offered.
// `fechado(atualizar)` runs once when they close; the panel frees itself then.
kv::nfce::TFrmVendaOpcoes* AbrirOpcoesVenda(QWidget* ancora, const TDadosVenda& d, std::function<void(bool)> fechado,
                                             std::function<bool()> nfceBloqueada = {});

struct TAmbienteVendas {
  sale::ContextoVenda* Contexto = nullptr;
  std::function<bool()> SomenteDoVendedor;   // VendasPedidos at partial
  std::function<bool()> OcultarTotalizadores; // the operator's profile
  std::function<bool()> NfceBloqueada;        // the Nfce right blocked
  // Opens the options of a finished sale; `fechado(atualizar)` when they close.
  // Answers the popup (to free it when another sale is tapped), or null.
  std::function<QWidget*(QWidget* dono, const TDadosVenda&, std::function<void(bool)> fechado)> AbrirOpcoes;
};

class TFrmVendas : public TFrmListaBase {
  Q_OBJECT
 public:
  TFrmVendas(TAmbienteVendas amb, QWidget* parent = nullptr);
  ~TFrmVendas() override;
  void SetParams(const kv::shell::Json& params) override;

  // One listing: from the first row (`ALimpar`) or the next page; the totals read with the page
  // (`AAtualizarTotalizadores`, while the bar shows); the probe of what waits for upload first
  // (`AVerificarPendencias`).
  using TFrmListaBase::IniciarListagem;
  void IniciarListagem(bool ALimpar, bool AAtualizarTotalizadores, bool AVerificarPendencias);
  void FiltrarPorStatus(const QString& status);
  void VendaTap(TFrmCardVenda* card);
  void NfceTap(TFrmCardVenda* card);
  void OpcoesVendaClose(TFrmCardVenda* card, bool AtualizarLista);
  // Back (Esc): the sale screen.
  void btnVoltarTap();
  // The last card, whose first paint loads the next page (the base's paging keeps it).
  QWidget* FUltimoCardVenda() const { return UltimoItem(); }
  std::vector<TFrmCardVenda*> Cards() const;
  // "Total (3)|R$ 30,00" per box, in the order Total, Prevista, Cancelada, Finalizada.
  QStringList Totais() const;
  QString TotalDestacado() const { return FDestacado; }
  TFrmFiltroVenda* Filtro() const { return static_cast<TFrmFiltroVenda*>(FiltroPainel()); }
  QWidget* BarraTotais() const { return lyTotalizadores; }

 protected:
  int ListarPagina(int pular, int quantidade) override;
  // The totals (while the bar shows) and the page are read on a worker; the boxes and the cards are
  // filled back on the main thread.
  std::function<TFilling()> LeituraEmSegundoPlano(int pular, int quantidade) override;
  TFrmFiltroValores* CriarFiltro() override;
  std::vector<TChipFiltro> ChipsRemoviveis() const override;
  void AoEntrar() override;
  void AoAplicarFiltro() override;

 private:
  TConsultaVendas Consulta() const;
  // The worker's reads of one listing (of version `AVersaoListagem`): the four totals, the page.
  static std::vector<TTotalizadorVenda> ListarTotalizadores(sale::ContextoVenda& ctx, const TConsultaVendas& c, int AVersaoListagem);
  static std::vector<TDadosVenda> ListarVendas(sale::ContextoVenda& ctx, const TConsultaVendas& c, int AVersaoListagem);
  void MostrarTotais(const std::vector<TTotalizadorVenda>& totais);
  int PreencherPagina(const std::vector<TDadosVenda>& listaVendas);
  void DestacarTotalizador(const QString& status);
  TAmbienteVendas amb_;
  QString FNumeroInicial;
  QString FDestacado;
  QPointer<TFrmCardVenda> FCardVendaSelecionado;
  QPointer<QWidget> FOpcoesVenda;  // the open options popup
  // Every trigger reads the totals with its page (a further page counts them again).
  bool FAtualizarTotalizadores = true;
  // The next listing asks what waits for upload first, on its worker.
  bool FVerificarPendencias = false;
  // The totals bar: a horizontal scroll box holding the four boxes.
  QWidget* lyTotalizadores;
  QPushButton* FBoxes[4];
  // The column titles; the "NFC-e" caption's right margin leaves room for the list's scroll bar.
  QWidget* FCabecalhoVendas = nullptr;
  void AjustarMargemNfce();
 public:
  // The "NFC-e" caption's right margin in the column titles.
  int MargemNfce() const;
};

}  // namespace kv::backoffice
