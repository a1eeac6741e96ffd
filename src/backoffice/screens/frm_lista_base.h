// The base of the back-office list screens: a title, a search field with its clear and search
// buttons, the "Filtros" button with the chips of the filter in force, and a scrolled list whose
// rows arrive a page at a time (the next page is asked for when the last row is first painted).
// Its filter panel base keeps the filter as control values: the panel's values are what the list
// applies, they are saved as values and the conditions are built again from them.
//
// Invariants:
// - Every listing starts from the first row or from the rows already shown, with the search text
//   as it stands; a page asked for by an older listing, or after the screen was left, is dropped.
// - Typing in the search field only shows or hides its clear button; Enter and the search button
//   list again from the first page after 200 ms.
// - A page that fails is logged and shows a toast (a list that says so: the log only); the rows
//   already shown stay.
// - While a listing reads, the list-loading overlay shows the screen's text ("Listando vendas...")
//   over the list, and it is gone when the listing ends, whatever the listing met.
// - Every entry asks, on a worker (a list that says so: on the main thread), what waits for upload
//   (the pending-upload badge); a search, a filter or a further page does not.
// - The filter panel's controls show the filter in force after "Aplicar", "Limpar", "Cancelar" and
//   loading the saved file (a saved seller who is gone selects nobody).
// - A tap on a chip that names its values removes that filter (its combos back to their first
//   entry, a chosen record forgotten) and lists again from the first row; the saved file is untouched.
#pragma once

#include <QFrame>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "backoffice/lista_base.h"
#include "sale/contexto_venda.h"
#include "shell/screens/filtro_pai.h"
#include "shell/screens/frm_pai.h"

class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kv::backoffice {

// A filter panel whose filter is its controls' values.
class TFrmFiltroValores : public kv::shell::TFrmFiltroPai {
  Q_OBJECT
 public:
  TFrmFiltroValores(QWidget* owner, const QString& className);

  // The filter in force: the values of the last "Aplicar", "Limpar" or load.
  const JsonValores& Valores() const { return FValores; }

  void AssembleSQL() override;
  void LoadFilterFilePath() override;
  void Open(const QByteArray& paramsJson = QByteArray()) override;
  void Close() override;
  void btnLimparFiltroTap() override;
  void btnSalvarFiltroTap() override;

  // Adds a labelled field to the panel.
  void AdicionarCampo(const QString& rotulo, QWidget* campo);
  // Adds a labelled combo with a red remove icon beside it: the icon shows while the combo's index is
  // at least `minimoVisivel`, and its tap sets the combo to `indiceRemovido`. Answers the icon. Without
  // `ligar` the panel wires the combo's change and the icon's tap itself.
  QPushButton* AdicionarComboRemovivel(const QString& rotulo, QComboBox* combo, const char* nomeIcone, int minimoVisivel,
                                       int indiceRemovido, bool ligar = true);
  // Shows or hides a remove icon, keeping its room when hidden.
  static void MostrarIconeRemover(QPushButton* icone, bool visivel);
  void AdicionarLinha(QWidget* linha);
  // Shows `v` on the controls and takes what they show as the filter in force (without listing).
  void Aplicar(const JsonValores& v);
  // Removes filters from the one in force: a number goes back to 0 (the combo's first entry),
  // anything else (a chosen seller, category) is forgotten.
  void Remover(const QStringList& chaves);

 protected:
  // What the controls show, as values.
  virtual JsonValores LerControles() const = 0;
  // Shows values on the controls; what the controls cannot show (a seller who is gone) they leave
  // unselected. Such a value filters nothing unless a chip shows it (the sales panel's seller): kept
  // in force unseen, the list stayed narrowed to a seller the panel no longer showed.
  virtual void Mostrar(const JsonValores& v) = 0;
  // Takes `v` as the filter in force without showing it.
  void DefinirValores(const JsonValores& v) { FValores = v; }
  // The values of a cleared panel.
  virtual JsonValores Padrao() const = 0;
  // What "Limpar" shows (by default the cleared panel's values).
  virtual JsonValores Limpos() const { return Padrao(); }
  // What a cancelled panel shows when nothing was remembered at its opening (after "Limpar", which
  // applies and then closes as cancelled): by default what the controls show, the filter just applied.
  virtual void MostrarSemLembranca() {}
  // What of the values is saved (the dates are not, by default every value is).
  virtual JsonValores Salvaveis(const JsonValores& v) const { return v; }
  // The conditions and the ordering of `v` as SQL text, recorded in the saved file as "where" and
  // "order_by" (none by default).
  virtual std::string WhereSalvo(const JsonValores& /*v*/) const { return {}; }
  virtual std::string OrderBySalvo(const JsonValores& /*v*/) const { return {}; }
  // The saved values written before "where" and "order_by" in the file (none by default: those two come first).
  virtual std::vector<std::string> ChavesAntesDoWhere() const { return {}; }
  // To be called at the end of the subclass's constructor: shows the saved filter (or the defaults).
  void Carregar();
  // A combo whose exact index a cancel puts back, where two entries show the same values (a seller
  // combo's none, a gone seller's, and "Todos").
  void RestaurarIndiceAoCancelar(QComboBox* combo) { FIndicesLembrados.emplace_back(combo, -1); }

 private:
  JsonValores FValores = JsonValores::object();
  JsonValores FLembrados;
  std::vector<std::pair<QComboBox*, int>> FIndicesLembrados;
};

// The text of the key "tipo" of a panel's opening parameters; `atual` when none is given.
QString TipoDosParametros(const QByteArray& paramsJson, const QString& atual);
// The open company's users in a seller combo: "Todos", then each user with the id as its data.
void CarregarComboVendedores(QComboBox* combo, sale::ContextoVenda& ctx, const char* unidade);
// A row of two date fields ("De" and "Até" captions), 44 px high, day/month/year.
QWidget* CriarPeriodo(QWidget* pai, const QString& rotuloDe, const QString& rotuloAte, QDateEdit** de, QDateEdit** ate);
// A column's label of a list row or header, `largura` wide (0: stretches).
QLabel* RotuloColuna(const QString& texto, int largura, QWidget* pai, Qt::Alignment al = Qt::AlignLeft | Qt::AlignVCenter);
// A borderless box named `nome` whose content scrolls sideways only (as tall as its content, which
// fills its width when narrower).
QScrollArea* RolagemHorizontal(QWidget* pai, const QString& nome);
// Shows `texto` on `l` in the style `estilo`, its font drawn smaller (down to 6 points) where the text
// is wider than `largura` pixels: the label keeps its size and the whole text stays in sight.
void TextoQueCabe(QLabel* l, const QString& texto, int largura, const QString& estilo);

// A chip of the filter in force; `Chaves` are the values its tap removes (none: it stays).
struct TChipFiltro {
  TChipFiltro() = default;
  TChipFiltro(QString texto, QStringList chaves, QString nome = {})
      : Texto(std::move(texto)), Chaves(std::move(chaves)), Nome(std::move(nome)) {}
  QString Texto;
  QStringList Chaves;
  // The chip's widget name, when the screen names its chips (none: "chipFiltro").
  QString Nome;
  // A plain box as wide as its text plus 10 px (the sales list's), instead of the padded chip.
  bool Justo = false;
  // A chip as wide as its text plus its remove icon plus 10 px, instead of the padded chip.
  bool LarguraTexto = false;
};

// What every list screen does around its listing: the main window's list-loading overlay over the
// list while a page reads, and the probe of what waits for upload on entry (the start-up's hook, on a
// worker). Screens hold them as replaceable hooks; tests put their own.
struct TGanchosLista {
  std::function<void(const QString& texto)> ExibirCarregando;
  std::function<void()> FecharCarregando;
  std::function<void()> VerificarPendencias;
};
// The program's hooks for a list screen `tela` whose rows are in `lista`; the probe of what waits for
// upload runs on a worker, or on this thread when `pendenciasNoPrincipal`.
TGanchosLista GanchosListaPrograma(QWidget* tela, QWidget* lista, bool pendenciasNoPrincipal = false);

struct TConfigLista {
  QString Titulo;
  QString DicaBusca;
  QString Vazio = QStringLiteral("nenhum registro foi encontrado");
  const char* Unidade = "frame.lista";
  const char* TextoCarregando = "Carregando...";
  int Pagina = 30;
  bool Busca = true;
  bool Filtro = true;
  // The probe of what waits for upload on entry runs on the main thread, after the overlay is up
  // (the orders list); the other lists run it on a worker.
  bool PendenciasNoPrincipal = false;
  // The probe is not run on entry: the screen runs it itself, first on the entry listing's worker (the
  // sales list).
  bool PendenciasNaListagem = false;
  // A page that cannot be read shows a toast and is logged; false: it is only logged.
  bool AvisoFalhaPagina = true;
  // A listing from the first row runs AntesDeListar (the totals) and hides the "nenhum" panel before
  // the list-loading overlay shows; by default the overlay comes first and the panel stays until the
  // page arrives.
  bool TotaisAntesDoCarregando = false;
  // The filter button's text while no filter narrows the list ("Filtrando" while one does).
  QString TextoFiltro = QStringLiteral("Filtros");
  // The search's red cross empties the field; false: it only marks a field that holds text.
  bool ApagarLimpaBusca = true;
  // The header block (search bar and chip row) is 78 px high with its 25 px chip row shown, and 48 px
  // (78 less the row and the 5 px between) with the row hidden; by default its height follows its parts.
  bool CabecalhoFixo = false;
  // The column titles' right margin while the list overflows its box (its scroll bar shows) and while
  // it does not; -1: the titles' own margin, widened by the bar's width while it shows.
  int MargemCabecalhoComBarra = -1;
  int MargemCabecalhoSemBarra = -1;
};

class TFrmListaBase : public kv::shell::TFrmPai {
  Q_OBJECT
 public:
  TFrmListaBase(sale::ContextoVenda& ctx, TConfigLista config, QWidget* parent = nullptr);
  ~TFrmListaBase() override;

  void FrameEnter() override;
  void FrameExit() override;
  void AtualizarTela() override { FrameEnter(); }

  // Lists again: from the first row (`limpar`) or the next page.
  void IniciarListagem(bool limpar);
  // What the last row's first painting does (tests call it).
  virtual void PedirProximaPagina();
  // Rebuilds the chips from ChipsFiltro().
  void AtualizarChips();

  QLineEdit* CampoBusca() const { return edtBuscar; }
  QPushButton* BotaoBuscar() const { return btnBuscar; }
  QPushButton* BotaoFiltro() const { return btnFiltro; }
  QLabel* Titulo() const { return txtTitulo; }
  QStringList Chips() const;
  // A tap on the chip at `indice` (tests call it).
  void RemoverFiltroChip(int indice);
  // A tap on the red clear cross of the search field.
  void ApagarBusca();
  // The search field's and its buttons' handlers: a change shows the clear cross while there is text;
  // Enter and the search button (one tap per 100 ms) list again after 200 ms; the cross empties the field.
  void edtBuscarChangeTracking();
  void edtBuscarKeyDown();
  void btnBuscarTap();
  // The search timer's run: a new listing from the first row.
  void tmBuscarTimer();
  // Opens the filter panel; applying it lists again from the first row.
  void btnFiltroTap();
  void rcApagarClick();
  // The rows shown, in order.
  std::vector<QWidget*> Itens() const;
  // The rows shown that are a T.
  template <class T>
  std::vector<T*> ItensDe() const {
    std::vector<T*> r;
    for (QWidget* w : Itens())
      if (auto* c = qobject_cast<T*>(w)) r.push_back(c);
    return r;
  }
  bool VazioVisivel() const;
  bool ProximaPendente() const { return FUltimo != nullptr; }
  // A page of the current listing is being read on a worker (its cards are not made yet).
  bool Listando() const { return FLeituraEmCurso >= 0 && FPaginacao.Atual(FLeituraEmCurso); }
  const TPaginacao& Paginacao() const { return FPaginacao; }
  // The listing's generation, kept with its paging counter: a page read for an older one is dropped.
  int FVersaoListagem() const { return FPaginacao.Versao(); }
  // True between the screen's entry and its exit.
  bool FFrameAtivo() const { return FPaginacao.Ativo(); }
  TFrmFiltroValores* FiltroPainel() const { return FFiltro; }
  QScrollArea* Rolagem() const { return vsLista; }
  // The column titles over the rows, when the screen has them.
  QWidget* CabecalhoColunas() const { return FCabecalho; }
  const TConfigLista& Config() const { return FConfig; }

  // The list-loading overlay (the main window's, over the list) and the probe of what waits for upload
  // (the start-up's hook, on a worker): what the screen calls, replaceable by tests.
  std::function<void(const QString& texto)> ExibirCarregando;
  std::function<void()> FecharCarregando;
  std::function<void()> VerificarPendencias;
  // The worker's pause after a page is read, before its cards are made (50 ms; tests watch it).
  std::function<void(int ms)> PausaListagem;

 protected:
  // Reads the page of `quantidade` rows after the first `pular` and adds its rows with AdicionarItem;
  // returns the number of rows read. Raises on a failure.
  virtual int ListarPagina(int pular, int quantidade) = 0;
  // A list whose page is read on a worker returns, here on the main thread, the read (run on a worker,
  // it must not touch widgets), which returns the filling (run back on the main thread; gives the row
  // count). Empty (the default): ListarPagina reads and fills on the main thread.
  using TFilling = std::function<int()>;
  virtual std::function<TFilling()> LeituraEmSegundoPlano(int /*pular*/, int /*quantidade*/) { return {}; }
  // The read of such a list: `ler` on the worker (its failure kept there, not raised), then the
  // listing's pause, then `montar` back on the main thread while the list still exists.
  template <class Lista, class Linha>
  std::function<TFilling()> LeituraComPausa(
      Lista* lista, std::function<std::vector<Linha>()> ler,
      std::function<int(Lista&, const std::vector<Linha>&, std::exception_ptr)> montar) {
    QPointer<Lista> self(lista);
    const std::function<void(int)> pausa = PausaListagem;
    return [self, ler = std::move(ler), montar = std::move(montar), pausa]() -> TFilling {
      auto pagina = std::make_shared<std::vector<Linha>>();
      std::exception_ptr erro;
      try {
        *pagina = ler();
      } catch (...) {
        erro = std::current_exception();
      }
      if (pausa) pausa(kPausaListagemMs);
      return [self, pagina, erro, montar]() -> int { return self ? montar(*self, *pagina, erro) : 0; };
    };
  }
  static constexpr int kPausaListagemMs = 50;
  // Runs before a listing that starts from the first row (the totals); raises on a failure.
  virtual void AntesDeListar() {}
  // The panel, made on the first entry (none: no "Filtros" button).
  virtual TFrmFiltroValores* CriarFiltro() { return nullptr; }
  // The chips' texts for the filter in force.
  virtual QStringList ChipsFiltro() const { return {}; }
  // Whether the filter in force narrows the list: the filter button then reads "Filtrando".
  virtual bool FiltroAtivo() const { return true; }
  // The chips with the values each one's tap removes (by default, ChipsFiltro()'s, none removable).
  virtual std::vector<TChipFiltro> ChipsRemoviveis() const;
  // On every entry, before the listing (the route's parameters are read by then).
  virtual void AoEntrar() {}
  // Whether the entry lists at once (a screen that lists after something else ends says no).
  virtual bool ListarNaEntrada() const { return true; }
  // Whether the entry runs the pending-upload check (a screen whose entry synchronises instead skips it).
  virtual bool PendenciasNaEntrada() const { return true; }
  // After "Aplicar" or "Limpar" on the panel, before the listing.
  virtual void AoAplicarFiltro() {}
  // After the red clear cross emptied the search field (by default nothing more: no relisting).
  virtual void AoApagarBusca() {}
  // After a listing's page was shown (or failed) while that listing is still the current one, its
  // overlay closed.
  virtual void AoConcluirListagem() {}
  // A failure's toast and log line.
  void Falha(const std::exception& e, const char* funcao, const QString& mensagem);
  // Says and logs a failed totals read (`erro`); true when there was one. The page is listed after it
  // all the same.
  bool FalhaTotais(const std::exception_ptr& erro);

  void AdicionarItem(QWidget* item);
  void LimparItens();
  // The list's column header (a widget with a box layout): its right margin follows the list's
  // scroll bar, so that its columns stay over the rows' columns whether the bar shows or not.
  void DefinirCabecalho(QWidget* cabecalho);
  // Where a screen adds its own parts: buttons beside the search, a bar above the list (totals,
  // column titles), and the body beside the list (details).
  QHBoxLayout* BarraTopo() const { return FBarraTopo; }
  QVBoxLayout* AcimaLista() const { return FAcimaLista; }
  QHBoxLayout* Corpo() const { return FCorpo; }
  QVBoxLayout* ColunaLista() const { return FColunaLista; }

  bool eventFilter(QObject* o, QEvent* e) override;
  // The last row's first paint (its hook already gone): asks for the next page of the listing that
  // made the row.
  virtual void UltimoItemPainting();
  // The last row, whose first paint asks for the next page (none: no further page).
  QWidget* UltimoItem() const { return FUltimo; }

  sale::ContextoVenda& ctx_;
  TConfigLista FConfig;
  TPaginacao FPaginacao;
  QPointer<TFrmFiltroValores> FFiltro;
  QTimer* tmBuscar;

 private:
  // False when the page is being read on a worker: its arrival ends the listing.
  bool Listar(bool limpar);
  void ConcluirPagina(int versao, int antes, int linhas, bool falhou);
  void FalhaPagina(const std::exception& e);
  void AjustarCabecalho();

  QLabel* txtTitulo;
  QLineEdit* edtBuscar;
  QPushButton* rcApagar;
  QPushButton* btnBuscar;
  QLabel* svgBuscar = nullptr;
  QPushButton* btnFiltro;
  QHBoxLayout* FBarraTopo;
  // The header block: the search bar, and below it the chip row (hidden while it holds no chip).
  QWidget* lyCabecalhoLista;
  QWidget* lyFiltros;
  QHBoxLayout* FChips;
  std::vector<TChipFiltro> FChipsAtuais;
  QVBoxLayout* FAcimaLista;
  QHBoxLayout* FCorpo;
  QVBoxLayout* FColunaLista;
  QScrollArea* vsLista;
  QVBoxLayout* FLista;
  QWidget* rcNenhumRegistro;
  QPointer<QWidget> FUltimo;
  QPointer<QWidget> FCabecalho;
  int FMargemCabecalho = 0;
  // The version of the listing whose page a worker reads (-1: none).
  int FLeituraEmCurso = -1;
};

}  // namespace kv::backoffice
