// The receivables list ("ROUTE/CONTASRECEBER"): the open company's receivables a page at a time,
// five totals boxes that also narrow the list, the filter panel, the marks that hand rows to the
// receipt, and the detail overlay of a tapped row. The rules live in backoffice/contas_receber.h;
// this screen only shows them.
//
// Invariants:
// - A row is marked only through the database; the boxes and buttons follow the marks of the open
//   company as the database holds them.
// - "Receber conta(s)" shows only while every marked row may be received.
// - The boxes and the marks are read on the main thread when a listing starts; each page is read on a
//   worker under "Listando contas a receber..." and its cards are made back on the main thread.
#pragma once

#include <optional>

#include <QFrame>
#include <QPointer>
#include <functional>

#include "backoffice/contas_receber.h"
#include "backoffice/screens/frm_lista_base.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QPushButton;

namespace kv::sale {
class TCaixa;
}

namespace kv::backoffice {

// One receivable's row in the list; its id, status tag text and share link are also kept as the
// widget's properties "MovimentoIdpk", "Status" and "LinkCompartilhamento".
class TFrmCardContaReceber : public QFrame {
 public:
  explicit TFrmCardContaReceber(const TDadosContasReceber& d, int numero, QWidget* parent = nullptr);
  QString MovimentoIdpk, Status, LinkCompartilhamento;
};

class TFrmFiltroContaReceber : public TFrmFiltroValores {
  Q_OBJECT
 public:
  // `hoje` is asked each time: a panel made yesterday clears to today's period.
  TFrmFiltroContaReceber(QWidget* owner, sale::ContextoVenda& ctx, std::function<QDate()> hoje);
  TFiltroContaReceberValores Filtro() const;
  void Open(const QByteArray& paramsJson = QByteArray()) override;
  void Close() override;
  void LoadFilterFilePath() override;
  // The "tipo" of the opening parameters (the list opens the panel without any).
  QString Tipo;

  QComboBox* cbbStatus;
  QComboBox* cbbConta;
  QCheckBox *SwFiltraDataEmissao, *SwFiltraVencimento, *SwFiltraRecebimento;
  QDateEdit *DeDataEmissao, *AteDataEmissao, *DeDataVencimento, *AteDataVencimento, *DeDataRecebimento,
      *AteDataRecebimento;

 protected:
  JsonValores LerControles() const override;
  void Mostrar(const JsonValores& v) override;
  JsonValores Padrao() const override;
  JsonValores Limpos() const override;
  void MostrarSemLembranca() override;
  JsonValores Salvaveis(const JsonValores& v) const override;
  std::string WhereSalvo(const JsonValores& v) const override;
  std::vector<std::string> ChavesAntesDoWhere() const override { return {"sql_status", "sql_conta"}; }

 private:
  std::function<QDate()> FHoje;
};

// What the list needs of the rest of the program.
struct TAmbienteContasReceber {
  sale::ContextoVenda* Contexto = nullptr;
  sale::TCaixa* Caixa = nullptr;
  std::function<QDate()> Hoje;
  // Uploads the receipts after a finished receipt (in the background).
  std::function<void()> EnviarRecebimentos;
  // Opens the detail of a receivable over the window.
  std::function<void(const QString& idpk)> AbrirDetalhes;
  // Asks the supervisor's password for the receipt; calls back with the answer.
  std::function<void(std::function<void(bool)>)> SenhaSupervisor;
  // Opens a row's share link (by default with the system's handler).
  std::function<void(const QString& url)> AbrirLink;
  // Opens a route (by default the main window's).
  std::function<void(const std::string& rota, const kv::shell::Json& params)> AbrirRota;
};

class TFrmContasReceber : public TFrmListaBase {
  Q_OBJECT
 public:
  explicit TFrmContasReceber(TAmbienteContasReceber amb, QWidget* parent = nullptr);

  void SetParams(const kv::shell::Json& params) override;
  void PrimeiraAberturaFrame() override;

  // One listing: from the first row (`ALimpar`) or the next page; the totals boxes and the marks read
  // before it (`AAtualizarTotalizadores`, `AVerificarSelecionadas`; one statement reads both); the
  // probe of what waits for upload first (`AVerificarPendencias`). A relisting is (true, true, false,
  // false); the next page (false, false, false, false).
  using TFrmListaBase::IniciarListagem;
  void IniciarListagem(bool ALimpar, bool AAtualizarTotalizadores, bool AVerificarPendencias, bool AVerificarSelecionadas);
  // The last card, whose first paint loads the next page (none: no further page).
  QWidget* FUltimoCardContaReceber() const { return UltimoItem(); }

  // The totals boxes' texts, in order: vencidos, vencem hoje, a vencer, recebidas, total.
  QStringList TextosTotalizadores() const;
  void FiltrarSituacao(const QString& situacao);
  void SelecionarContaTap(const QString& idpk);
  void btnReceberTap();
  void DefinirVerContasSelecionadas(bool ver);
  QPushButton* BotaoReceber() const { return btnReceber; }
  QPushButton* BotaoVerSelecionadas() const { return btnVerContasSelecionadas; }
  QLabel* TextoSelecionadas() const { return txtContasSelecionadas; }
  QPushButton* BotaoDesmarcar() const { return svgDesmarcarContasSelecionadas; }
  // The ids of the rows shown, in order.
  QStringList IdsListados() const;
  void AbrirLinkCompartilhamento(const QString& url);

 protected:
  int ListarPagina(int pular, int quantidade) override;
  std::function<TFilling()> LeituraEmSegundoPlano(int pular, int quantidade) override;
  void AntesDeListar() override;
  TFrmFiltroValores* CriarFiltro() override;
  QStringList ChipsFiltro() const override;
  bool FiltroAtivo() const override;
  void AoEntrar() override;
  void AoAplicarFiltro() override;
  void AoApagarBusca() override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void UltimoItemPainting() override;
  // The last card's first paint: the next page, appended.
  void UltimoCardContaReceberPainting();

 private:
  TConsultaContasReceber Consulta() const;
  // The five boxes' counts and amounts and the marks, read now.
  void AtualizarTotalizadores();
  void DestacarTotalizador(const QString& situacao);
  void AtualizarFiltrosAplicados();
  void AtualizarContasSelecionadas();
  // A card's mark on and off (the row's selecionado, in a write transaction; refusals raise).
  void AdicionarContaSelecionada(const QString& idpk);
  void RemoverContaSelecinada(const QString& idpk);
  std::vector<std::pair<QString, QString>> CarregarContasSelecionadas();
  static bool TodasSelecionadasRecebiveis(const std::vector<std::pair<QString, QString>>& sel);
  void MostrarContasSelecionadas(const std::vector<std::pair<QString, QString>>& sel);
  QWidget* CriarCard(const TDadosContasReceber& d);
  // The card's box and body as marked or not; `fundo` paints the body another colour (mouse over, tap).
  void PintarCard(QWidget* card, bool marcado, const QString& fundo = QString());
  void AjustarEspacos();

  TAmbienteContasReceber amb_;
  // The fixed columns' widths and the shared ones' least, the same in the header and the rows.
  struct {
    int Vencimento = 0, Parcela = 0, Valor = 0, Tag = 0, Cliente = 0, Descricao = 0;
  } FColunas;
  // The gap between columns, the same in the header and the rows (it grows with the list).
  int FEspaco = 2;
  QHBoxLayout* FLayoutCabecalho = nullptr;
  QString FFiltroSituacao;
  bool FVerContasSelecionadas = false;
  // The first opening in a run clears the marks an earlier run left (with its first listing).
  bool FLimparMarcas = false;
  // The current listing's switches (see IniciarListagem).
  bool FAtualizarTotalizadores = true, FVerificarSelecionadas = true;
  // The card last tapped for its detail (none again at every listing).
  QPointer<QWidget> FCardContaReceberSelecionado;
  QString FBuscaPendente;
  QPushButton* FTotalizadores[5];
  QWidget* linhaMarcas = nullptr;
  QLabel* txtContasSelecionadas;
  QPushButton* btnReceber;
  QPushButton* btnVerContasSelecionadas;
  QPushButton* svgDesmarcarContasSelecionadas;
};

}  // namespace kv::backoffice
